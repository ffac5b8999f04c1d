#pragma once
// What the tool's end-to-end tests share: simulated cameras on a real camera's ports, a small
// picture without noise, and the tool run as a process.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "camsim_process.h"
#include "run_process.h"

namespace lv::test {

inline const std::vector<std::string> kSmall = {"--size=640x480", "--loop-seconds=1", "--no-audio", "--noise=0"};

// kSmall and `more`.
inline std::vector<std::string> With(std::vector<std::string> more)
{
    std::vector<std::string> all = kSmall;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// One JSON object per line of the tool's output.
inline std::vector<nlohmann::json> JsonLines(const std::string& text)
{
    std::vector<nlohmann::json> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        lines.push_back(nlohmann::json::parse(text.substr(at, end - at)));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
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
    // A simulated camera on `ip` with a real camera's ports, 9001 and 9000.
    std::unique_ptr<CamsimProcess> Camera(const std::string& ip, std::vector<std::string> options)
    {
        auto camera = std::make_unique<CamsimProcess>(camsim, ip, std::move(options), 9001, 9000);
        EXPECT_TRUE(camera->ready());
        return camera;
    }
    ProcessRun Cli(const std::vector<std::string>& args) { return RunProcess(cli, args); }

    std::string camsim;
    std::string cli;
};

}  // namespace lv::test
