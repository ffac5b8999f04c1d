// lumivane-cli's dead-pixel verb on the command line: --run implies waiting through the camera's
// restarts, and the verb's default time-outs cover the camera's slowest answers unless
// --timeout is given.
#include <gtest/gtest.h>

#include "cli/cli_options.h"

namespace lv::cli {
namespace {

TEST(CliDpcOptions, RunWaitsAndTimeOuts)
{
    const struct {
        std::vector<std::string> args;
        bool run;
        bool wait;
        int timeoutMs;
    } cases[] = {
        {{"dpc", "127.0.0.2"}, false, false, 40000},
        {{"dpc", "127.0.0.2", "--run"}, true, true, 900000},
        {{"dpc", "--run", "127.0.0.2", "127.0.0.3", "--json"}, true, true, 900000},
        {{"dpc", "127.0.0.2", "--timeout=5"}, false, false, 5000},
        {{"dpc", "127.0.0.2", "--run", "--timeout", "60"}, true, true, 60000},
        {{"dpc", "127.0.0.2", "--wait"}, false, true, 40000},
        // A verb that only sends keeps 10 s.
        {{"reboot", "127.0.0.2"}, false, false, 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliOptions o = ParseCliOptions(c.args);
        ASSERT_EQ(o.action, CliOptions::Action::kRun) << o.error;
        EXPECT_EQ(o.run, c.run);
        EXPECT_EQ(o.wait, c.wait);
        EXPECT_EQ(o.timeoutMs, c.timeoutMs);
    }
    const CliOptions extra = ParseCliOptions({"dpc", "127.0.0.2", "now"});
    EXPECT_EQ(extra.action, CliOptions::Action::kUsageError);
    EXPECT_EQ(extra.error, "dpc takes no arguments after the addresses");
}

}  // namespace
}  // namespace lv::cli
