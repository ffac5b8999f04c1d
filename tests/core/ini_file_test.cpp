/*
 * Checks the profile-style integer parser against a table of inputs, then IniText's edits and
 * lookups in memory, then IniFile's reads and writes in a temporary settings folder. The IniText
 * tests compare the whole text after an edit, so any change to comments, blank lines, spacing or
 * other keys makes them fail. The IniFile tests check the bytes on disk through TempConfigDir.
 */
#include "base/ini_file.h"

#include <gtest/gtest.h>

#include "temp_config.h"

namespace lv {
namespace {

struct IntCase {
    const char* text;
    int32_t expected;
};

class ParseProfileIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ParseProfileIntTest, ReadsLikeProfileFunctions)
{
    EXPECT_EQ(ParseProfileInt(GetParam().text), GetParam().expected);
}

// Parsing stops at the first non-digit, so "12abc" gives 12 and "x1" or "-" give 0. Values past 32
// bits wrap rather than clamp: 2147483648 reads as INT32_MIN and 4294967295 (all 32 bits set) as
// -1.
INSTANTIATE_TEST_SUITE_P(Values, ParseProfileIntTest,
                         ::testing::Values(IntCase{"0", 0}, IntCase{"1", 1}, IntCase{"abc", 0},
                                           IntCase{"", 0}, IntCase{"12abc", 12},
                                           IntCase{"  42", 42}, IntCase{"-5", -5},
                                           IntCase{"305419896", 305419896},
                                           IntCase{"-2147483648", INT32_MIN},
                                           IntCase{"2147483648", INT32_MIN},
                                           IntCase{"4294967295", -1}, IntCase{"-", 0},
                                           IntCase{"x1", 0}));

TEST(IniTextTest, ReplacesOneKeyAndKeepsEverythingElse)
{
    IniText ini("; made by hand\n[NET]\nMAC=5\n# note\nOTHER=keep\n\n[Extra]\nfoo = bar\n");
    ini.set("NET", "MAC", "6");
    // Only MAC's value changes; the ';' and '#' lines, the blank line and the spaces in "foo =
    // bar" come back byte for byte.
    EXPECT_EQ(ini.str(), "; made by hand\n[NET]\nMAC=6\n# note\nOTHER=keep\n\n[Extra]\nfoo = bar\n");
}

TEST(IniTextTest, AddsMissingKeyAtEndOfItsSectionAndMissingSectionAtEnd)
{
    IniText ini("[NET]\nMAC=1\n\n[Other]\nx=1\n");
    ini.set("NET", "MACSTEP", "2");
    ini.set("AUTOSET", "g_auto_ir_flag", "1");
    // MACSTEP goes after NET's last key and before the blank line that ends the section; the
    // missing AUTOSET section is appended at the end with its one key.
    EXPECT_EQ(ini.str(), "[NET]\nMAC=1\nMACSTEP=2\n\n[Other]\nx=1\n[AUTOSET]\ng_auto_ir_flag=1\n");
}

TEST(IniTextTest, NamesMatchWithoutCaseAndValuesAreTrimmed)
{
    // CRLF line ends and spaces around the key and value are trimmed, and section and key names
    // match regardless of case.
    IniText ini("[net]\r\n mac = 77 \r\n");
    EXPECT_EQ(ini.value("NET", "MAC"), "77");
    EXPECT_EQ(ini.value("NET", "MACSTEP"), std::nullopt);
    EXPECT_EQ(ini.value("AUTOSET", "MAC"), std::nullopt);
}

TEST(IniFileTest, WriteCreatesFileAndDirectory)
{
    test::TempConfigDir dir;
    IniFile ini(dir.iniPath());
    // Nothing has been written yet, so readInt falls back to the default 9.
    EXPECT_EQ(ini.readInt("NET", "MAC", 9), 9);
    ASSERT_TRUE(ini.writeString("NET", "MAC", "-1"));
    EXPECT_EQ(ini.readInt("NET", "MAC", 9), -1);
    EXPECT_EQ(dir.readIni(), "[NET]\nMAC=-1\n");
}

TEST(IniFileTest, FailedWriteLeavesOldFileWhole)
{
    test::TempConfigDir dir;
    dir.writeIni("[NET]\nMAC=3\n");
    // A directory where the temporary file should go makes the write fail.
    std::filesystem::path tmp = dir.iniPath();
    // Appending ".tmp" gives the temporary file's name next to the ini file.
    tmp += ".tmp";
    std::filesystem::create_directories(tmp);
    IniFile ini(dir.iniPath());
    EXPECT_FALSE(ini.writeString("NET", "MAC", "4"));
    // The failed write returned false and left the old contents as they were.
    EXPECT_EQ(dir.readIni(), "[NET]\nMAC=3\n");
}

}  // namespace
}  // namespace lv
