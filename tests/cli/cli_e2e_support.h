#pragma once
// What the end-to-end tests of lumivane-cli share: simulated cameras on a real camera's ports,
// the tool run to its end, and its --json output read back line by line. The cameras are on this
// test's own network: the tests spell their addresses "{net}.1" (case_address.h), in the tool's
// arguments and in the output they expect alike.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "camsim_process.h"
#include "json_lines.h"
#include "run_process.h"

namespace lv::test {

// A small, still, silent picture: the cameras start fast and cost little.
inline const std::vector<std::string> kSmall = {"--size=640x480", "--loop-seconds=1", "--no-audio", "--noise=0"};

inline std::vector<std::string> With(std::vector<std::string> more)
{
    std::vector<std::string> all = kSmall;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

class CliEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
#if !defined(LV_CAMSIM_PATH) || !defined(LV_CLI_PATH)
        GTEST_SKIP() << "the simulated camera or the tool is not built";
#else
        camsim = LV_CAMSIM_PATH;
        cli = LV_CLI_PATH;
#endif
    }
    // A simulated camera on `ip` ("{net}.1") with a real camera's ports, 9001 and 9000.
    std::unique_ptr<CamsimProcess> Camera(const std::string& ip, std::vector<std::string> options)
    {
        auto camera = std::make_unique<CamsimProcess>(camsim, InCaseNetwork(ip), std::move(options), 9001, 9000);
        EXPECT_TRUE(camera->ready());
        return camera;
    }
    ProcessRun Cli(const std::vector<std::string>& args) { return RunInCaseNetwork(cli, args); }

    std::string camsim;
    std::string cli;
};

}  // namespace lv::test
