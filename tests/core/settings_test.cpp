/*
 * Tests LoadSettings, WriteSettingInt and SettingsPath against an ipcamera.ini kept in a fresh
 * temporary config folder for each test. SetUp calls ResetContext before every test, and each test
 * then reads its results back from both TestContext().settings and the file text.
 */
#include "ops/settings.h"

#include <gtest/gtest.h>

#include "app/context.h"
#include "temp_config.h"
#include "test_context.h"

namespace lv {
namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetContext(); }
    // Each test gets its own folder, and the last test checks that SettingsPath points into it.
    test::TempConfigDir dir;
};

TEST_F(SettingsTest, FirstStartCreatesFileWithAllDefaults)
{
    LoadSettings(TestContext());
    // With no file present, the whole default file is written in this exact key order, with MAC 0,
    // MACSTEP 1 and all four AUTOSET flags set to 1.
    EXPECT_EQ(dir.readIni(),
              "[NET]\nMAC=0\nMACSTEP=1\n[AUTOSET]\ng_auto_mac_flag=1\ng_auto_ir_flag=1\n"
              "g_auto_light_on_flag=1\ng_auto_ir_switch_mod_flag=1\n");
    EXPECT_EQ(TestContext().settings.g_mac, 0);
    EXPECT_EQ(TestContext().settings.g_macStep, 1);
    EXPECT_EQ(TestContext().settings.g_auto_ir_switch_mod_flag, 1);
}

TEST_F(SettingsTest, NonNumberIsReadAsZeroAndRewritten)
{
    // The text "abc" loads as 0, and the file then holds MACSTEP=0 in its place.
    dir.writeIni("[NET]\nMACSTEP=abc\n");
    LoadSettings(TestContext());
    EXPECT_EQ(TestContext().settings.g_macStep, 0);
    EXPECT_NE(dir.readIni().find("MACSTEP=0\n"), std::string::npos);
}

TEST_F(SettingsTest, UnknownKeysSectionsAndCommentsSurvive)
{
    // A comment line, the unknown key LINE in a known section and the unknown [Vendor] section all
    // stay in the rewritten file.
    dir.writeIni("; operator notes\n[NET]\nMAC=305419896\nLINE=7\n[Vendor]\nkey=value\n");
    LoadSettings(TestContext());
    const std::string text = dir.readIni();
    EXPECT_EQ(TestContext().settings.g_mac, 305419896);
    EXPECT_NE(text.find("; operator notes\n"), std::string::npos);
    EXPECT_NE(text.find("MAC=305419896\n"), std::string::npos);
    EXPECT_NE(text.find("LINE=7\n"), std::string::npos);
    EXPECT_NE(text.find("[Vendor]\nkey=value\n"), std::string::npos);
}

TEST_F(SettingsTest, MacPastInt32MaxRoundTripsThroughNegativeText)
{
    // As int32, -2147483647 has the bits 0x80000001; 0xFFFFFFF0 is -16, so it is written as
    // MAC=-16 and reloads to the same bits.
    dir.writeIni("[NET]\nMAC=-2147483647\n");
    LoadSettings(TestContext());
    EXPECT_EQ(static_cast<uint32_t>(TestContext().settings.g_mac), 0x80000001u);
    TestContext().settings.g_mac = static_cast<int32_t>(0xFFFFFFF0u);
    WriteSettingInt("NET", "MAC", TestContext().settings.g_mac);
    EXPECT_NE(dir.readIni().find("MAC=-16\n"), std::string::npos);
    LoadSettings(TestContext());
    EXPECT_EQ(static_cast<uint32_t>(TestContext().settings.g_mac), 0xFFFFFFF0u);
}

TEST_F(SettingsTest, SettingsPathFollowsXdgConfigHome)
{
    EXPECT_EQ(SettingsPath(), dir.iniPath());
}

}  // namespace
}  // namespace lv
