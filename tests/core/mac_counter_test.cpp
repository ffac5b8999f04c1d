// The MAC counter of ipcamera.ini: what is sent, what is kept in memory and what reaches the
// file, and that programs (or threads) handing out addresses at once never give two cameras the
// same one.
#include "ops/mac_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "ops/settings.h"
#include "ops/settings_lock.h"
#include "base/ini_file.h"
#include "temp_config.h"

namespace lv {
namespace {

using Mac = std::array<uint8_t, 6>;

// FileMac returns nullopt when the file has no "MAC=" text at all, so a test can tell a missing
// key from a stored 0, which is also readInt's default here.
class MacCounterTest : public ::testing::Test {
protected:
    std::optional<int32_t> FileMac() const
    {
        const std::string text = dir.readIni();
        if (text.find("MAC=") == std::string::npos)
            return std::nullopt;
        return IniFile(dir.iniPath()).readInt("NET", "MAC", 0);
    }
    test::TempConfigDir dir;
};

// One advance: the file's counter and the program's copy before the call, the step, whether the
// send succeeds, the address expected on the wire, and the copy and file counters expected
// afterwards.
struct AdvanceCase {
    const char* name;
    int32_t inFile;
    int32_t current;   // the program's copy
    int32_t step;
    bool sendOk;
    Mac sent;
    int32_t currentAfter;
    int32_t fileAfter;
};

TEST_F(MacCounterTest, AdvancesFromTheCopyOrTheFileWhicheverIsFurtherAlong)
{
    // The counter starts from whichever of the file and the copy is further along in the step's
    // direction, with wrap-around counted. For example, file 300 and copy 256 with step 1 give
    // 301, sent as bytes 0x01 0x2D (256 + 45). A file at INT32_MIN + 2 counts as ahead of a copy
    // at 2147483646. Counting down, file 5 beats copy 10, giving 4.
    const AdvanceCase cases[] = {
        {"one step", 255, 255, 1, true, {0, 0, 0, 0, 1, 0}, 256, 256},
        {"failed send: advanced in memory only", 255, 255, 1, false, {0, 0, 0, 0, 1, 0}, 256, 255},
        {"after a failed send the copy leads", 255, 256, 1, true, {0, 0, 0, 0, 1, 1}, 257, 257},
        {"another program went further", 300, 256, 1, true, {0, 0, 0, 0, 1, 0x2D}, 301, 301},
        {"step 5", 16, 16, 5, true, {0, 0, 0, 0, 0, 21}, 21, 21},
        {"step 0 sends the copy's address again", 7, 7, 0, true, {0, 0, 0, 0, 0, 7}, 7, 7},
        {"step 0 never moves the file back", 300, 256, 0, true, {0, 0, 0, 0, 1, 0}, 256, 300},
        {"past 2147483647", 2147483647, 2147483647, 1, true, {0, 0, 0x80, 0, 0, 0}, INT32_MIN, INT32_MIN},
        {"past all ones", -1, -1, 1, true, {0, 0, 0, 0, 0, 0}, 0, 0},
        {"a file that wrapped is ahead of a copy that did not", INT32_MIN + 2, 2147483646, 1, true,
         {0, 0, 0x80, 0, 0, 3}, INT32_MIN + 3, INT32_MIN + 3},
        {"counting down", 10, 10, -1, true, {0, 0, 0, 0, 0, 9}, 9, 9},
        {"counting down, another program went further", 5, 10, -1, true, {0, 0, 0, 0, 0, 4}, 4, 4},
    };
    // Each case rewrites the file, so one case cannot leak into the next. current is a local copy
    // because AdvanceMacCounter updates it by reference.
    for (const AdvanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        dir.writeIni("[NET]\nMAC=" + std::to_string(c.inFile) + "\nMACSTEP=1\n");
        int32_t current = c.current;
        std::vector<Mac> sent;
        const MacAssignment a = AdvanceMacCounter(current, c.step, [&](const Mac& mac) {
            sent.push_back(mac);
            return c.sendOk;
        });
        EXPECT_TRUE(a.locked);
        EXPECT_EQ(a.sent, c.sendOk);
        // saved follows the send: after a failed send, nothing reaches the file.
        EXPECT_EQ(a.saved, c.sendOk);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], c.sent);
        EXPECT_EQ(current, c.currentAfter);
        EXPECT_EQ(a.counter, c.currentAfter);
        EXPECT_EQ(FileMac(), c.fileAfter);
    }
}

TEST_F(MacCounterTest, ProgramWithoutACopyContinuesFromTheFile)
{
    dir.writeIni("; kept\n[NET]\nMAC=41\nMACSTEP=3\n");
    // Without a copy, the counter starts from the file and adds the step argument, not the file's
    // MACSTEP: 41 + 2 = 43, while MACSTEP=3 and the comment stay in the file.
    const MacAssignment a = AdvanceMacCounter(2, [](const Mac&) { return true; });
    EXPECT_TRUE(a.ok());
    EXPECT_EQ(a.counter, 43);
    EXPECT_EQ(dir.readIni(), "; kept\n[NET]\nMAC=43\nMACSTEP=3\n");
    // No file yet: the counter starts at 0.
    std::filesystem::remove(dir.iniPath());
    // With no file, the counter starts at 0, so one step gives 1.
    EXPECT_EQ(AdvanceMacCounter(1, [](const Mac&) { return true; }).counter, 1);
    EXPECT_EQ(FileMac(), 1);
}

TEST_F(MacCounterTest, ProgramsAtOnceNeverHandOutTheSameAddress)
{
    // Four "programs" of five assignments each; the send takes a while, as a camera's does.
    constexpr int kPrograms = 4;
    constexpr int kEach = 5;
    std::mutex mutex;
    std::vector<Mac> handedOut;
    std::vector<std::thread> programs;
    for (int p = 0; p < kPrograms; ++p) {
        programs.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                AdvanceMacCounter(1, [&](const Mac& mac) {
                    // The sleep inside the send keeps each advance in progress long enough for the
                    // threads to overlap, so a counter that was not held across read, send and
                    // write would hand out duplicates.
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    std::lock_guard lock(mutex);
                    handedOut.push_back(mac);
                    return true;
                });
            }
        });
    }
    for (std::thread& t : programs)
        t.join();
    const std::set<Mac> distinct(handedOut.begin(), handedOut.end());
    EXPECT_EQ(handedOut.size(), static_cast<size_t>(kPrograms * kEach));
    EXPECT_EQ(distinct.size(), handedOut.size()) << "two cameras got the same address";
    // Twenty advances of step 1 leave the file at 20.
    EXPECT_EQ(FileMac(), kPrograms * kEach);
}

TEST_F(MacCounterTest, NothingIsSentWhileAnotherProgramHoldsTheLock)
{
    dir.writeIni("[NET]\nMAC=9\n");
    // The test thread holds the settings lock for the rest of the test.
    const SettingsLock other;
    ASSERT_TRUE(other.held());
    int32_t current = 9;
    bool sent = false;
    MacAssignment a;
    // Another thread, as another program: the lock is not recursive within one either.
    std::thread([&] { a = AdvanceMacCounter(current, 1, [&](const Mac&) { return sent = true; }); }).join();
    EXPECT_FALSE(a.locked);
    EXPECT_FALSE(sent);
    // Without the lock, neither the copy nor the file moves.
    EXPECT_EQ(current, 9);
    EXPECT_EQ(FileMac(), 9);
}

TEST_F(MacCounterTest, SettingsWritesWaitForTheLock)
{
    dir.writeIni("[NET]\nMAC=9\n");
    std::atomic<bool> written{false};
    std::thread writer;
    {
        const SettingsLock other;
        ASSERT_TRUE(other.held());
        writer = std::thread([&] {
            WriteSetting("AUTOSET", "g_auto_ir_flag", "0");
            written = true;
        });
        // After 200 ms the writer would already have written if it did not wait, yet the file is
        // unchanged.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(written.load());
        EXPECT_EQ(dir.readIni(), "[NET]\nMAC=9\n");
    }
    writer.join();
    // Once the lock is released at the end of the scope, the waiting write goes through and
    // appends the new section.
    EXPECT_EQ(dir.readIni(), "[NET]\nMAC=9\n[AUTOSET]\ng_auto_ir_flag=0\n");
}

TEST(MacText, TwoZeroBytesThenTheCounterFromItsTopByte)
{
    EXPECT_EQ(MacTextFromMac(0), "00-00-00-00-00-00");
    EXPECT_EQ(MacTextFromMac(256), "00-00-00-00-01-00");
    EXPECT_EQ(MacTextFromMac(-1), "00-00-ff-ff-ff-ff");
    // The counter goes into bytes 2 to 5, high byte first, after two zero bytes; -1 therefore
    // gives ff-ff-ff-ff in the text form.
    EXPECT_EQ(MacFromCounter(0x12345678), (Mac{0, 0, 0x12, 0x34, 0x56, 0x78}));
}

}  // namespace
}  // namespace lv
