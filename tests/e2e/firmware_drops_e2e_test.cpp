// The window's firmware upgrades while the simulated camera's stream drops under them, and how
// each one ends for the operator: the camera's firmware and the head's (with its progress
// watch) go on through two drops and arrive byte for byte on the one control connection they
// began on; a camera that closes the control connection mid-transfer is told with the percent
// reached; the head's version is read only once "Updating completed!" has been closed; a
// second "Updating" starts nothing while the first one's watch runs. The connection threads
// and jobs report to a queue the test drains as the program's UI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "base/job_runner.h"
#include "base/thread_keeper.h"
#include "app/context.h"
#include "app/current_session.h"
#include "app/file_chooser.h"
#include "app/ui_thread.h"
#include "camsim_process.h"
#include "drain_until.h"
#include "e2e_support.h"
#include "fake_surface.h"
#include "firmware_checks.h"
#include "firmware_log.h"
#include "firmware_window.h"
#include "message_recorder.h"
#include "panels/firmware_upgrade.h"
#include "panels/network_panel.h"
#include "panels/ptz_panel.h"
#include "temp_config.h"
#include "test_context.h"
#include "video/video_sink.h"

namespace lv {
namespace {

using namespace netctl;
using Json = nlohmann::json;

using test::ExpectImage;
using test::ExpectTwoDropsOnOneConnection;
using test::FirmwareImageFile;
using test::RandomBytes;
using test::WriteBytes;

class FirmwareThroughDrops : public test::FirmwareWindow {
protected:
    test::CameraLog Log() const { return test::CameraLog(log.str()); }

    // Starts a head upgrade of `bytes` and returns once the operator has its message and the
    // bar is back at 0.
    void UpgradeHead(size_t bytes)
    {
        WriteBytes(headFile.str(), head = RandomBytes(bytes, 9));
        TestContext().g_ptzPanel.m_szYTFile = headFile.str();
        ptzView.setText(ptzctl::kHeadVersion, "");
        UpdateHeadFirmware(TestContext());
        ASSERT_TRUE(DrainUntil(
            [&] {
                reached100 = reached100 || ptzView.progress(ptzctl::kHeadUpgradeProgress) == 100;
                return !messages.messages().empty() && reached100 &&
                       ptzView.progress(ptzctl::kHeadUpgradeProgress) == 0 && !jobs.busy();
            },
            60000));
    }

    test::TempPath headFile{".bin"};
    std::vector<uint8_t> head;
    bool reached100 = false;
};

TEST_F(FirmwareThroughDrops, ManualUpgradeGoesOnThroughTwoStreamDrops)
{
    // About 3 MiB: 3,100 data messages, the stream dropped at the 300th and the 1,500th.
    Connect({"--fault-stream-drop-at-chunk=300", "--fault-stream-drop-at-chunk=1500"});
    const std::vector<uint8_t> first = RandomBytes(2 * 1024 * 1024 + 1, 1), second = RandomBytes(1024 * 1024 + 1015, 2);
    WriteBytes(file.str(), FirmwareImageFile(first, second));
    chosen = file.str();
    panel.OnCommand(kManualUpgrade);
    ASSERT_TRUE(DrainUntil([&] { return !jobs.busy(); }, 120000));

    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"Updating completed!"}));
    EXPECT_GE(sink.handshakes, 3) << "the client did not see the stream drop twice";
    const test::CameraLog camera = Log();
    ExpectImage(camera, 1, 43, first);
    ExpectImage(camera, 1, 45, second);
    ExpectTwoDropsOnOneConnection(camera, camera.messages(1, 45, 0xFFFF).at(0).value("t", 0.0));
    // Once the transfer has let go, the connection follows the stream again: the drops are
    // taken as they came, and the control connection is opened anew.
    EXPECT_TRUE(DrainUntil([&] { return Log().events("connect").size() == 2 && view.text(kStatus) == "Connected"; },
                           20000));
}

TEST_F(FirmwareThroughDrops, HeadUpgradeAndItsWatchGoOnThroughTwoStreamDrops)
{
    // 1,500 data messages; the second drop strikes at the last, so that the stream is away
    // while the head's progress is watched.
    Connect({"--identity=8.4.3.1", "--head-version=3.7", "--head-upgrade-ms=5000",
             "--fault-stream-drop-at-chunk=300", "--fault-stream-drop-at-chunk=1500"});
    UpgradeHead(1500 * 1016);
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"Updating completed!"}));
    EXPECT_TRUE(DrainUntil([&] { return ptzView.text(ptzctl::kHeadVersion) == "3.7"; }, 20000));
    const test::CameraLog camera = Log();
    ExpectImage(camera, 0, 102, head);
    const std::vector<Json> polls = camera.messages(0, 104);
    ASSERT_FALSE(polls.empty());
    ExpectTwoDropsOnOneConnection(camera, polls.back().value("t", 0.0));
    EXPECT_GT(polls.back().value("t", 0.0), camera.events("stream-drop").back().value("t", 1e9));
}

TEST_F(FirmwareThroughDrops, CameraThatClosesTheConnectionMidTransferIsToldWithThePercentReached)
{
    // The camera restarts at the second image's first message: 2,000,000 + 1,016 of 3,000,008
    // bytes had gone out, 66 %.
    Connect({"--fault-reboot-on=1:45"});
    WriteBytes(file.str(), FirmwareImageFile(RandomBytes(2000000, 4), RandomBytes(1000000, 5)));
    chosen = file.str();
    panel.OnCommand(kManualUpgrade);
    ASSERT_TRUE(DrainUntil([&] { return !jobs.busy(); }, 60000));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"Updating failed at 66 %: the camera closed the connection"}));
    EXPECT_EQ(view.progress(kUpgradeProgress), 0);
}

TEST_F(FirmwareThroughDrops, HeadVersionIsReadOnlyOnceUpdatingCompletedHasBeenClosed)
{
    Connect({"--identity=8.4.3.1", "--head-version=3.7", "--head-upgrade-ms=1500"});
    size_t asksWhenShown = 0, asksWhenClosed = 0;
    messages.whileOpen = [&](const std::string& text) {
        if (text != "Updating completed!")
            return;
        asksWhenShown = Log().messages(0, 101).size();
        // The operator reads the message for a while.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        asksWhenClosed = Log().messages(0, 101).size();
    };
    UpgradeHead(20000);
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"Updating completed!"}));
    EXPECT_EQ(asksWhenClosed, asksWhenShown) << "the version was asked while the message was open";
    EXPECT_TRUE(DrainUntil([&] { return ptzView.text(ptzctl::kHeadVersion) == "3.7"; }, 20000));
    EXPECT_EQ(Log().messages(0, 101).size(), asksWhenShown + 1);
}

TEST_F(FirmwareThroughDrops, SecondUpdatingStartsNothingWhileTheWatchRuns)
{
    Connect({"--identity=8.4.3.1", "--head-upgrade-ms=4000"});
    WriteBytes(headFile.str(), head = RandomBytes(20000, 9));
    TestContext().g_ptzPanel.m_szYTFile = headFile.str();
    UpdateHeadFirmware(TestContext());
    // The file is sent whole and the head works on it: the watch runs.
    ASSERT_TRUE(DrainUntil([&] { return !Log().events("firmware").empty() && !Log().messages(0, 104).empty(); },
                           20000));
    EXPECT_TRUE(jobs.busy()) << "the panel is free while the watch runs";
    UpdateHeadFirmware(TestContext());
    ASSERT_TRUE(DrainUntil([&] { return !messages.messages().empty() && !jobs.busy(); }, 30000));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"Updating completed!"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(Log().messages(0, 102, 0xFFFF).size(), 1u);
    EXPECT_EQ(Log().messages(0, 102, 0).size(), 1u) << "a second transfer began";
}

}  // namespace
}  // namespace lv
