// lumivane-cli's firmware transfers against a simulated camera whose stream drops in the middle
// of them: the camera's firmware and the head's (with its progress watch) go on through two
// drops and arrive byte for byte; a camera that closes the control connection mid-transfer ends
// the run with the reason and the percent reached; a head still restarting after its upgrade is
// asked for its version until it answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "camsim_process.h"
#include "case_address.h"
#include "firmware_checks.h"
#include "firmware_log.h"
#include "run_process.h"
#include "temp_config.h"
#include "test_files.h"

namespace lv {
namespace {

const std::vector<std::string> kSmall = {"--size=320x240", "--loop-seconds=1", "--gop=5", "--no-audio", "--noise=0"};

using test::ExpectImage;
using test::ExpectTwoDropsOnOneConnection;
using test::RandomBytes;
using test::WriteBytes;

class CliTransfer : public ::testing::Test {
protected:
    void Start(const std::string& ip, std::vector<std::string> options)
    {
        options.insert(options.end(), kSmall.begin(), kSmall.end());
        options.push_back("--log=" + log.str());
        camera = std::make_unique<test::CamsimProcess>(LV_CAMSIM_PATH, test::InCaseNetwork(ip), options, 9001, 9000);
        ASSERT_TRUE(camera->ready());
    }
    // Addresses "{net}.1": this test's own network (case_address.h).
    test::ProcessRun Cli(const std::vector<std::string>& args) { return test::RunInCaseNetwork(LV_CLI_PATH, args); }
    test::CameraLog Log() const { return test::CameraLog(log.str()); }


    test::TempConfigDir config;
    test::TempPath log{".jsonl"};
    std::unique_ptr<test::CamsimProcess> camera;
};

TEST_F(CliTransfer, CameraFirmwareGoesOnThroughTwoStreamDrops)
{
    // About 3 MiB: 3,100 data messages, the stream dropped at the 300th and the 1,500th.
    Start("{net}.1", {"--fault-stream-drop-at-chunk=300", "--fault-stream-drop-at-chunk=1500"});
    const std::vector<uint8_t> first = RandomBytes(2 * 1024 * 1024 + 1, 1), second = RandomBytes(1024 * 1024 + 1015, 2);
    const test::TempPath file(".wiu");
    WriteBytes(file.str(), test::FirmwareImageFile(first, second));
    const test::ProcessRun run = Cli({"upgrade", "{net}.1", file.str(), "--timeout=120"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("{net}.1: file="), std::string::npos) << run.out;

    const test::CameraLog log = Log();
    ExpectImage(log, 1, 43, first);
    ExpectImage(log, 1, 45, second);
    const double lastClosing =
        log.firstTime([](const nlohmann::json& j) { return j.value("code", -1) == 45 && j.value("param", -1) == 0xFFFF; });
    ExpectTwoDropsOnOneConnection(log, lastClosing);
}

TEST_F(CliTransfer, HeadFirmwareAndItsWatchGoOnThroughTwoStreamDrops)
{
    // 1,500 data messages; the first drop strikes the transfer, the second its last chunk, so
    // that the stream is away while the head's progress is watched.
    Start("{net}.2", {"--identity=8.4.3.1", "--head-version=4.2", "--head-upgrade-ms=5000",
                        "--fault-stream-drop-at-chunk=300", "--fault-stream-drop-at-chunk=1500"});
    const std::vector<uint8_t> head = RandomBytes(1500 * 1016, 3);
    const test::TempPath file(".bin");
    WriteBytes(file.str(), head);
    const test::ProcessRun run = Cli({"upgrade-head", "{net}.2", file.str(), "--timeout=120"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("head_version=4.2"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("{net}.2: head 100%\n"), std::string::npos) << run.err;

    const test::CameraLog log = Log();
    ExpectImage(log, 0, 102, head);
    // The progress was asked through both drops to its end, on the one connection.
    const std::vector<nlohmann::json> polls = log.messages(0, 104);
    const std::vector<nlohmann::json> drops = log.events("stream-drop");
    ASSERT_FALSE(polls.empty());
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_GT(polls.back().value("t", 0.0), drops[1].value("t", 1e9)) << "no progress was asked after the drop";
    ExpectTwoDropsOnOneConnection(log, polls.back().value("t", 0.0));
}

TEST_F(CliTransfer, HeadWatchGoesOnThroughAStreamThatFallsSilent)
{
    // The stream says nothing for 7 s from the transfer's last chunk: the client gives up on it
    // after 5 s, while the head takes its firmware for 9 s, and connects it again.
    Start("{net}.5", {"--identity=8.4.3.1", "--head-version=4.3", "--head-upgrade-ms=9000",
                        "--fault-stream-silence-at-chunk=20:7"});
    const std::vector<uint8_t> head = RandomBytes(20 * 1016, 7);
    const test::TempPath file(".bin");
    WriteBytes(file.str(), head);
    const test::ProcessRun run = Cli({"upgrade-head", "{net}.5", file.str(), "--timeout=120", "--verbose"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("head_version=4.3"), std::string::npos) << run.out;

    const test::CameraLog log = Log();
    ExpectImage(log, 0, 102, head);
    ASSERT_EQ(log.events("stream-silence").size(), 1u);
    // The silent stream was given up and connected again: a second handshake.
    size_t handshakes = 0;
    for (size_t at = 0; (at = run.err.find("Stream connect success\n", at)) != std::string::npos; ++at)
        ++handshakes;
    EXPECT_GE(handshakes, 2u) << run.err;
    const std::vector<nlohmann::json> polls = log.messages(0, 104);
    ASSERT_FALSE(polls.empty());
    const double silentFrom = log.events("stream-silence")[0].value("t", 1e9);
    EXPECT_GT(polls.back().value("t", 0.0), silentFrom + 5.0) << "no progress was asked after the stream was given up";
    int connects = 0;
    for (const nlohmann::json& c : log.events("connect"))
        connects += c.value("t", 1e9) < polls.back().value("t", 0.0);
    EXPECT_EQ(connects, 1) << "the watch did not stay on the connection it began on";
}

TEST_F(CliTransfer, ControlConnectionClosedByTheCameraEndsTheRunWithReasonAndPercent)
{
    // The camera restarts at the second image's first message, closing both connections: the
    // client had sent 2,000,000 + 1,016 of 3,000,008 bytes by then, 66 %.
    Start("{net}.3", {"--fault-reboot-on=1:45"});
    const test::TempPath file(".wiu");
    WriteBytes(file.str(), test::FirmwareImageFile(RandomBytes(2000000, 4), RandomBytes(1000000, 5)));
    const test::ProcessRun run = Cli({"upgrade", "{net}.3", file.str(), "--timeout=120"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("{net}.3: Updating failed at 66 %: the camera closed the connection\n"), std::string::npos)
        << run.err;
}

TEST_F(CliTransfer, ImagesTooLongToNumberAreRefusedWithNothingSent)
{
    // One byte more than data messages numbered 0 to 65,534 of 1,016 bytes carry; the files are
    // sparse, their images zeros.
    const std::string ip = "{net}.1";
    Start(ip, {"--identity=8.4.3.1", "--head-version=4.2"});
    const test::TempPath first(".wiu"), second(".wiu"), head(".bin");
    test::SparseFirmwareImageFile(first.str(), 66583561, 0);
    test::SparseFirmwareImageFile(second.str(), 1016, 66583561);
    test::SparseFile(head.str(), 66583561);
    const struct {
        const char* verb;
        std::string file;
    } cases[] = {{"upgrade", first.str()}, {"upgrade", second.str()}, {"upgrade-head", head.str()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const test::ProcessRun run = Cli({c.verb, ip, c.file});
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.err.find(ip + ": an image of the file has more chunks than sequence numbers\n"), std::string::npos)
            << run.err;
    }
    const test::CameraLog log = Log();
    EXPECT_TRUE(log.messages(1, 43).empty());
    EXPECT_TRUE(log.messages(1, 45).empty());
    EXPECT_TRUE(log.messages(0, 102).empty());
    EXPECT_TRUE(log.events("firmware").empty());
}

TEST_F(CliTransfer, HeadStillRestartingIsAskedForItsVersionUntilItAnswers)
{
    // After its 100 % the head answers no 0:101 for 3 s; each ask waits 10 s for its reply.
    Start("{net}.4", {"--identity=8.4.3.1", "--head-version=4.2", "--head-upgrade-ms=1000", "--head-restart-ms=3000"});
    const test::TempPath file(".bin");
    WriteBytes(file.str(), RandomBytes(20000, 6));
    const test::ProcessRun run = Cli({"upgrade-head", "{net}.4", file.str(), "--timeout=60"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("head_version=4.2"), std::string::npos) << run.out;
    // The connect's own ask, one unanswered after the 100 %, and one answered after the restart.
    EXPECT_GE(Log().messages(0, 101).size(), 3u);
}

}  // namespace
}  // namespace lv
