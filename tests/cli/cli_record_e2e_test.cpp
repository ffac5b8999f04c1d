// lumivane-cli's record verb against simulated cameras, the files read by ffprobe: the camera's
// own codec and size, as long as --for asks, one file per camera by {ip}, and a file that plays
// when the tool is killed while it records.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "case_address.h"
#include "cli_e2e_support.h"
#include "media_probe.h"
#include "test_files.h"

namespace lv {
namespace {

using test::CliEndToEnd;
using test::ProcessRun;
using test::With;

// One recording case: the container suffix, the simulator options for the camera, and the codec
// and frame size that ffprobe must find in the written file.
struct RecordCase {
    std::string suffix;
    std::vector<std::string> camera;
    std::string codec;
    int width;
    int height;
    // Lets gtest show a case as its codec and suffix in test output.
    friend void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.codec << " " << c.suffix; }
};

class CliRecord : public CliEndToEnd, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(CliRecord, RecordsTheCamerasFramesForAsLongAsForAsks)
{
    // The test is skipped rather than failed when ffprobe is not on PATH, since every check reads
    // the file through it.
    if (test::FindOnPath("ffprobe").empty())
        GTEST_SKIP() << "no ffprobe";
    const RecordCase& c = GetParam();
    auto first = Camera("{net}.1", c.camera);
    auto second = Camera("{net}.2", c.camera);
    test::TempPath folder("");
    std::filesystem::create_directories(folder.path());
    // {ip} in the pattern gives each camera its own file. The loop rebuilds each name with
    // InCaseNetwork to find the files the tool wrote.
    const std::string pattern = (folder.path() / ("cam-{ip}" + c.suffix)).string();
    // Without --timeout: the default (10 s) grows by --for, which is longer.
    const ProcessRun run = Cli({"record", "{net}.1", "{net}.2", pattern, "--for", "11", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto reports = test::JsonLines(run.out);
    ASSERT_EQ(reports.size(), 2u) << run.out;
    for (size_t i = 0; i < 2; ++i) {
        // Reports are expected in the order the cameras were named: the first JSON line for
        // {net}.1, the second for {net}.2.
        const std::string camera = i == 0 ? "{net}.1" : "{net}.2";
        SCOPED_TRACE(camera);
        const std::string file = (folder.path() / ("cam-" + test::InCaseNetwork(camera) + c.suffix)).string();
        const test::MediaProbe probe = test::ProbeMedia(file);
        ASSERT_TRUE(probe.ran) << probe.errors;
        EXPECT_EQ(probe.codec, c.codec);
        EXPECT_EQ(probe.width, c.width);
        EXPECT_EQ(probe.height, c.height);
        EXPECT_TRUE(probe.firstIsKey);
        // 0.55 s is 5 % of the 11 s asked for.
        EXPECT_NEAR(probe.duration, 11.0, 0.55);   // within 5 %
        EXPECT_EQ(probe.errors, "");
        // What the tool says it wrote is what a player finds.
        EXPECT_EQ(reports[i].value("file", ""), test::FromCaseNetwork(file));
        EXPECT_EQ(reports[i].value("frames", -1L), probe.frames);
        // -1 is the fallback when a key is absent, so a missing key fails the check instead of
        // passing as zero.
        EXPECT_EQ(reports[i].value("dropped", -1L), 0);
    }
    std::filesystem::remove_all(folder.path());
}

TEST_P(CliRecord, AFileCutBySigkillStillPlays)
{
    if (test::FindOnPath("ffprobe").empty())
        GTEST_SKIP() << "no ffprobe";
    const RecordCase& c = GetParam();
    auto camera = Camera("{net}.3", c.camera);
    test::TempPath file(c.suffix);
    // Killed some seconds into a minute's recording.
    const ProcessRun run = test::RunInCaseNetwork(cli, {"record", "{net}.3", file.str(), "--for", "60"}, 6000);
    EXPECT_TRUE(run.killed);
    const test::MediaProbe probe = test::ProbeMedia(file.str());
    ASSERT_TRUE(probe.ran) << probe.errors;
    EXPECT_EQ(probe.codec, c.codec);
    EXPECT_EQ(probe.width, c.width);
    // At least 25 frames must have reached the file before the kill, and the file must start on a
    // key frame so it can be decoded from the beginning.
    EXPECT_GE(probe.frames, 25);
    EXPECT_TRUE(probe.firstIsKey);
}

// Three cases are run: h264 in both containers and mpeg4 in mkv, all at 640x480.
INSTANTIATE_TEST_SUITE_P(Files, CliRecord,
                         ::testing::Values(RecordCase{".mkv", With({}), "h264", 640, 480},
                                           RecordCase{".mp4", With({}), "h264", 640, 480},
                                           RecordCase{".mkv", With({"--codec=mpeg4"}), "mpeg4", 640, 480}),
                         [](const auto& info) {
                             // Test names must be unique, so each one joins the codec and the
                             // container, for example h264_mkv and h264_mp4.
                             return info.param.codec + (info.param.suffix == ".mkv" ? "_mkv" : "_mp4");
                         });

// Each refusal exits with 2: a missing --for, a suffix other than .mkv or .mp4, and several
// cameras sharing one file name without {ip}. The checks use find, so the message may sit among
// other text on stderr.
TEST_F(CliEndToEnd, RecordRefusesWhatItCannotWrite)
{
    const ProcessRun noFor = Cli({"record", "{net}.9", "/tmp/x.mkv"});
    EXPECT_EQ(noFor.exitCode, 2);
    EXPECT_NE(noFor.err.find("record needs --for SECONDS"), std::string::npos) << noFor.err;
    const ProcessRun avi = Cli({"record", "{net}.9", "/tmp/x.avi", "--for", "2"});
    EXPECT_EQ(avi.exitCode, 2);
    EXPECT_NE(avi.err.find("record writes FILE.mkv or FILE.mp4: /tmp/x.avi"), std::string::npos) << avi.err;
    const ProcessRun two = Cli({"record", "{net}.9", "{net}.8", "/tmp/x.mkv", "--for", "2"});
    EXPECT_EQ(two.exitCode, 2);
    EXPECT_NE(two.err.find("with several cameras the record FILE must contain {ip}"), std::string::npos) << two.err;
}

}  // namespace
}  // namespace lv
