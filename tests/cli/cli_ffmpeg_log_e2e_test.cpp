// FFmpeg's own messages in lumivane-cli: a camera whose video the decoder cannot read makes the
// decoder complain, and the complaints become trace lines with their level, as in the window:
// on standard error with --verbose (every level), nowhere without it; never FFmpeg's raw lines.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli_e2e_support.h"

namespace lv::test {
namespace {

// Lines of `text` that start with `prefix`.
int LinesStartingWith(const std::string& text, const std::string& prefix)
{
    std::istringstream lines(text);
    int n = 0;
    for (std::string line; std::getline(lines, line);)
        n += line.rfind(prefix, 0) == 0;
    return n;
}

TEST_F(CliEndToEnd, TheDecodersComplaintsAreTraceLinesNeverRawOnStandardError)
{
    // Every video frame scrambled behind a correct header.
    auto camera = Camera("{net}.6", With({"--fault-corrupt-video=1"}));
    const std::string file = testing::TempDir() + "lumivane-ffmpeg-log-{ip}.png";

    const ProcessRun quiet = Cli({"snapshot", "{net}.6", file, "--timeout", "3"});
    EXPECT_EQ(quiet.err.find("[h264 @"), std::string::npos) << quiet.err;
    EXPECT_EQ(quiet.err.find("FFmpeg"), std::string::npos) << quiet.err;

    const ProcessRun verbose = Cli({"snapshot", "{net}.6", file, "--timeout", "3", "--verbose"});
    EXPECT_GT(LinesStartingWith(verbose.err, "FFmpeg error: [h264 @ "), 0) << verbose.err;
    // --verbose keeps every level, the decoder's debug lines too.
    EXPECT_GT(LinesStartingWith(verbose.err, "FFmpeg debug: [h264 @ "), 0) << verbose.err;
    EXPECT_EQ(LinesStartingWith(verbose.err, "[h264 @ "), 0) << verbose.err;
    std::remove(InCaseNetwork(testing::TempDir() + "lumivane-ffmpeg-log-{net}.6.png").c_str());
}

}  // namespace
}  // namespace lv::test
