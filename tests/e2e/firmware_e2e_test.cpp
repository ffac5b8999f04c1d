// Firmware upgrades and the head's upgrade from the window's panels against the simulated
// camera, which checks every chunk's number and size and every image's checksum and logs the
// outcome: a multi-megabyte file through the Manual upgrade job while the video keeps coming, a
// transfer the camera cuts off mid-image, Disconnect in the middle of one, and the head's
// upgrade with its progress to 100 % and its version read afterwards. The connection threads
// and jobs report to a queue the test drains as the program's UI thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
#include "reply_headers.h"
#include "temp_config.h"
#include "test_context.h"
#include "video/video_sink.h"

namespace lv {
namespace {

using namespace netctl;
using test::WaitUntil;
using Json = nlohmann::json;

// The camera's log as JSON objects, whole lines only.
std::vector<Json> ReadLog(const std::string& path)
{
    std::vector<Json> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        Json j = Json::parse(text, nullptr, false);
        if (!j.is_discarded() && j.is_object())
            lines.push_back(std::move(j));
    }
    return lines;
}

std::vector<Json> Events(const std::vector<Json>& log, const std::string& name)
{
    std::vector<Json> out;
    for (const Json& j : log)
        if (j.value("event", "") == name)
            out.push_back(j);
    return out;
}

size_t CountMessages(const std::vector<Json>& log, int cls, int code, int param = -1)
{
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const Json& j) {
        return !j.contains("event") && j.value("class", -1) == cls && j.value("code", -1) == code &&
               (param < 0 || j.value("param", -1) == param);
    }));
}

// A firmware image file of random images.
std::vector<uint8_t> FirmwareBytes(uint32_t size1, uint32_t size2)
{
    std::vector<uint8_t> file(8 + uint64_t{size1} + size2);
    PutU32(file.data(), size1);
    PutU32(file.data() + 4, size2);
    std::mt19937 random(size1 ^ size2);
    for (size_t i = 8; i < file.size(); ++i)
        file[i] = static_cast<uint8_t>(random());
    return file;
}

class FirmwareEndToEnd : public test::FirmwareWindow {
protected:
    std::vector<Json> Log() const { return ReadLog(log.str()); }

};

// Once per kind of reply header the camera sends.
class FirmwareHeaders : public FirmwareEndToEnd, public ::testing::WithParamInterface<std::string> {};

TEST_P(FirmwareHeaders, ManualUpgradeOfSeveralMegabytesIsAcceptedWhileTheVideoPlays)
{
    Connect({"--log-frames", test::ReplyHeaderOption(GetParam())});
    const std::vector<uint8_t> content = FirmwareBytes(2 * 1024 * 1024 + 1, 1024 * 1024 + 1015);
    test::WriteBytes(file.str(), content);
    chosen = file.str();
    ASSERT_TRUE(DrainUntil([&] { return sink.drawn > 0; }, 10000));

    panel.OnCommand(kManualUpgrade);
    ASSERT_TRUE(jobs.busy());
    const int drawnBefore = sink.drawn;
    int drawnToHalf = -1;   // pictures drawn from the press until the bar showed 50
    std::vector<int> bar;
    ASSERT_TRUE(DrainUntil(
        [&] {
            if (bar.empty() || bar.back() != view.progress(kUpgradeProgress))
                bar.push_back(view.progress(kUpgradeProgress));
            if (drawnToHalf < 0 && bar.back() >= 50)
                drawnToHalf = sink.drawn - drawnBefore;
            return !jobs.busy();
        },
        120000));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"Updating completed!"}));
    EXPECT_EQ(view.progress(kUpgradeProgress), 100);
    EXPECT_GT(bar.size(), 5u) << "the bar moved in a few jumps only";
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
    // The video did not wait for the transfer: of the frames the camera sent from the first data
    // message until the one that took the bar to 50 % (half of the file's 3,146,752 bytes is in
    // the first 1,549 messages of 1:43), the window drew at least half while the transfer went on.
    const test::CameraLog cameraLog(log.str());
    const std::vector<Json> firstImage = cameraLog.messages(1, 43);
    ASSERT_GT(firstImage.size(), 1549u);
    const double from = firstImage[0].value("t", 0.0), toHalf = firstImage[1548].value("t", 0.0);
    int sentToHalf = 0;
    for (const Json& f : cameraLog.events("frame"))
        sentToHalf += f.value("kind", "") == "video" && f.value("t", 0.0) >= from && f.value("t", 0.0) <= toHalf;
    // 1,549 messages 1 ms apart take 1.5 s at least, some 38 frames of a 25 fps camera.
    EXPECT_GE(sentToHalf, 10);
    EXPECT_GE(2 * drawnToHalf, sentToHalf) << "the camera sent " << sentToHalf << " frames, the window drew " << drawnToHalf;

    const std::vector<Json> outcomes = Events(Log(), "firmware");
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].value("image", ""), "1:43");
    EXPECT_EQ(outcomes[0].value("bytes", 0u), 2u * 1024 * 1024 + 1);
    EXPECT_EQ(outcomes[1].value("image", ""), "1:45");
    EXPECT_EQ(outcomes[1].value("bytes", 0u), 1024u * 1024 + 1015);
    for (const Json& o : outcomes)
        EXPECT_TRUE(o.value("ok", false)) << o.dump();
    // The images byte for byte, each closed with the checksum reckoned here from its bytes.
    const auto imageAt = content.begin() + 8;
    test::ExpectImage(cameraLog, 1, 43, {imageAt, imageAt + 2 * 1024 * 1024 + 1});
    test::ExpectImage(cameraLog, 1, 45, {imageAt + 2 * 1024 * 1024 + 1, content.end()});
}

TEST_F(FirmwareEndToEnd, TransferCutOffByTheCameraFailsWithoutAClosingMessage)
{
    Connect({});
    test::WriteBytes(file.str(), FirmwareBytes(8 * 1024 * 1024, 1000));
    chosen = file.str();
    panel.OnCommand(kManualUpgrade);
    ASSERT_TRUE(DrainUntil([&] { return CountMessages(Log(), 1, 43) > 200; }, 30000));
    // The camera serves one control client: a second one makes it drop the first.
    const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(camera->controlPort());
    inet_pton(AF_INET, cameraIp().c_str(), &addr.sin_addr);
    ASSERT_EQ(::connect(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_TRUE(DrainUntil([&] { return !jobs.busy(); }, 30000));
    ::close(other);

    const std::vector<Json> log = Log();
    EXPECT_EQ(CountMessages(log, 1, 43, 0xFFFF), 0u);
    EXPECT_EQ(CountMessages(log, 1, 45), 0u);
    const std::vector<Json> outcomes = Events(log, "firmware");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].value("error", ""), "cut off");
    // No success: the operator is told how far it got, and the bar is back at 0.
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_THAT(messages.texts()[0], ::testing::MatchesRegex("Updating failed at [0-9]+ %: the camera closed the connection"));
    EXPECT_EQ(view.progress(kUpgradeProgress), 0);
}

TEST_F(FirmwareEndToEnd, DisconnectEndsATransferCleanly)
{
    Connect({});
    test::WriteBytes(file.str(), FirmwareBytes(8 * 1024 * 1024, 1000));
    chosen = file.str();
    panel.OnCommand(kManualUpgrade);
    ASSERT_TRUE(DrainUntil([&] { return view.progress(kUpgradeProgress) >= 3; }, 30000));
    const size_t disconnectsBefore = Events(Log(), "disconnect").size();
    panel.OnCommand(kDisconnect);
    ASSERT_TRUE(DrainUntil([&] { return !jobs.busy(); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return Events(Log(), "disconnect").size() > disconnectsBefore; }, 5000))
        << "the camera did not see the connection end";
    const std::vector<Json> log = Log();
    EXPECT_EQ(CountMessages(log, 1, 43, 0xFFFF), 0u);
    EXPECT_EQ(Events(log, "firmware").size(), 1u);
    EXPECT_TRUE(messages.messages().empty()) << messages.texts().front();
    EXPECT_EQ(view.text(kStatus), "Disconnected");
}

TEST_P(FirmwareHeaders, HeadUpgradeReportsItsProgressToAHundredThenTheHeadsVersion)
{
    Connect({"--identity=8.4.3.1", "--head-version=3.7", "--head-upgrade-ms=2500", test::ReplyHeaderOption(GetParam())});
    test::TempPath headFile{".bin"};
    const std::vector<uint8_t> content = FirmwareBytes(100000, 0);
    test::WriteBytes(headFile.str(), content);
    TestContext().g_ptzPanel.m_szYTFile = headFile.str();
    ptzView.setText(ptzctl::kHeadVersion, "");
    std::vector<int> bar;
    auto watchBar = [&] {
        const int now = ptzView.progress(ptzctl::kHeadUpgradeProgress);
        if (bar.empty() || bar.back() != now)
            bar.push_back(now);
    };
    UpdateHeadFirmware(TestContext());
    ASSERT_TRUE(DrainUntil(
        [&] {
            watchBar();
            return !messages.messages().empty() && bar.back() == 0 && bar.size() > 1;
        },
        30000));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"Updating completed!"}));
    EXPECT_EQ(ptzView.text(ptzctl::kHeadVersion), "3.7");
    // Rising to 100, then back to 0.
    ASSERT_GE(bar.size(), 4u);
    EXPECT_EQ(bar[bar.size() - 2], 100);
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end() - 1));

    const std::vector<Json> outcomes = Events(Log(), "firmware");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].value("image", ""), "0:102");
    EXPECT_TRUE(outcomes[0].value("ok", false));
    test::ExpectImage(test::CameraLog(log.str()), 0, 102, content);
    // The watcher has ended: no more progress queries.
    EXPECT_TRUE(WaitUntil([&] { return keeper.Reap() == 2; }, 5000));
    const size_t polls = CountMessages(Log(), 0, 104);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(CountMessages(Log(), 0, 104), polls);
}

INSTANTIATE_TEST_SUITE_P(Headers, FirmwareHeaders, test::AllReplyHeaders(), test::ReplyHeaderName);

TEST_F(FirmwareEndToEnd, HeadThatNeverFinishesIsWatchedUntilDisconnect)
{
    Connect({"--identity=8.4.3.1", "--head-upgrade-ms=600000"});
    test::TempPath headFile{".bin"};
    test::WriteBytes(headFile.str(), FirmwareBytes(3000, 0));
    TestContext().g_ptzPanel.m_szYTFile = headFile.str();
    UpdateHeadFirmware(TestContext());
    // Slow, but the connection lives: the watcher keeps asking.
    ASSERT_TRUE(DrainUntil([&] { return CountMessages(Log(), 0, 104) >= 3; }, 15000));
    EXPECT_EQ(keeper.Reap(), 3u);   // stream, control and the watcher
    panel.OnCommand(kDisconnect);
    EXPECT_TRUE(WaitUntil([&] { return keeper.Reap() == 0; }, 10000)) << "the watcher did not end";
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(FirmwareEndToEnd, HeadFileThatCannotBeOpenedStartsNoWatcher)
{
    Connect({"--identity=8.4.3.1"});
    TestContext().g_ptzPanel.m_szYTFile = "/tmp/lumivane-no-such-head.bin";
    UpdateHeadFirmware(TestContext());
    ASSERT_TRUE(DrainUntil([&] { return !jobs.busy(); }, 10000));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"Open BIN file failed !"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(keeper.Reap(), 2u);   // stream and control only
    EXPECT_EQ(CountMessages(Log(), 0, 104), 0u);
    EXPECT_EQ(CountMessages(Log(), 0, 102), 0u);
}

}  // namespace
}  // namespace lv
