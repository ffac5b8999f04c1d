// lumivane-cli's dead-pixel verb against simulated cameras: each camera's state as its connect
// reads it, several cameras at once; and with --run the whole procedure through the camera's
// restarts, each message row printed as the operator would see it, or kept in the JSON report.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "camsim_process.h"
#include "json_lines.h"
#include "reply_headers.h"
#include "ops/operator_texts.h"
#include "run_process.h"

namespace lv {
namespace {

using test::CamsimProcess;
using test::JsonLines;
using test::ProcessRun;
using Json = nlohmann::json;

// Maps each row number to its operator text through DpcMessageText, keeping the given order, so
// expected output can be written as a list of rows; an empty list gives an empty vector.
std::vector<std::string> Rows(std::initializer_list<int> rows)
{
    std::vector<std::string> texts;
    for (int row : rows)
        texts.push_back(DpcMessageText(row));
    return texts;
}

// Each test starts with the port pair {0, 0}. The first camera it starts fixes the pair, and every
// later camera and every run of the tool reuse it.
class CliDpcEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
#if !defined(LV_CAMSIM_PATH) || !defined(LV_CLI_PATH)
        // If either program path is not defined at build time, the test is skipped before any
        // camera is started.
        GTEST_SKIP() << "the simulated camera or the tool is not built";
#else
        camsim = LV_CAMSIM_PATH;
        cli = LV_CLI_PATH;
#endif
    }
    // A simulated camera on `ip` ("{net}.1", this test's own network, case_address.h); every
    // camera of a test gets the same ports, on its own address.
    std::unique_ptr<CamsimProcess> Camera(const std::string& ip, const std::string& dpc)
    {
        // A reboot downtime of 300 ms keeps the restarts in a --run procedure short. The dpc
        // scenario comes from the caller and the reply header from the fixture.
        std::vector<std::string> options = {"--size=320x240", "--loop-seconds=1", "--no-audio",
                                            "--reboot-downtime-ms=300", "--dpc=" + dpc,
                                            test::ReplyHeaderOption(replyHeader)};
        // The first camera is started with the ports still at {0, 0}. Its stream and control ports
        // are then read back, so all cameras of a test share one pair.
        auto camera = std::make_unique<CamsimProcess>(camsim, test::InCaseNetwork(ip), options, ports.first, ports.second);
        // This is EXPECT, not ASSERT: a camera that is not ready is still returned, and the test
        // fails later on its output.
        EXPECT_TRUE(camera->ready());
        if (ports.first == 0)
            ports = {camera->streamPort(), camera->controlPort()};
        return camera;
    }
    // The ports are appended to the arguments, so call this only after Camera has fixed them;
    // before that they would be passed as 0.
    ProcessRun Cli(std::vector<std::string> args)
    {
        args.push_back("--stream-port=" + std::to_string(ports.first));
        args.push_back("--control-port=" + std::to_string(ports.second));
        return test::RunInCaseNetwork(cli, args);
    }
    // One camera per case (its `ip` and `dpc` scenario), all of them given to one run.
    template <class Cases>
    ProcessRun CliOnCameras(std::vector<std::string> args, const Cases& cases,
                            std::vector<std::unique_ptr<CamsimProcess>>& cameras)
    {
        // Addresses are appended in case order, and the tests match output line i to case i.
        for (const auto& c : cases) {
            cameras.push_back(Camera(c.ip, c.dpc));
            args.push_back(c.ip);
        }
        return Cli(args);
    }

    std::string camsim;
    std::string cli;
    std::pair<uint16_t, uint16_t> ports{0, 0};
    // TEST_F tests keep "echo". CliDpcHeaders overwrites it in SetUp, before the test body starts
    // any camera, because Camera reads it.
    std::string replyHeader = "echo";   // what the cameras' replies begin with
};

// Once per kind of reply header the cameras send.
class CliDpcHeaders : public CliDpcEndToEnd, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        // The base SetUp runs first to resolve the program paths. The parameter is stored
        // afterwards, still before any camera exists.
        CliDpcEndToEnd::SetUp();
        replyHeader = GetParam();
    }
};

TEST_P(CliDpcHeaders, TheStateOfEachCamera)
{
    // Each case gives the camera's --dpc scenario and what its line must report: the mode (null
    // for "none"), the state text, the message row and the hint index.
    const struct {
        const char* ip;
        const char* dpc;
        Json mode;
        const char* state;
        int row;
        int hint;
    } cases[] = {
        {"{net}.1", "0,1,3,6", 0, "has dead pixels", 0, 2},
        {"{net}.2", "-1,8", -1, "software, reported", 2, 1},
        {"{net}.3", "3", 3, "hardware, second search", 4, 2},
        {"{net}.4", "6", 6, "finished", 7, 0},
        {"{net}.5", "none", nullptr, "software, no answer", 2, 1},
    };
    std::vector<std::unique_ptr<CamsimProcess>> cameras;
    // Without --run the verb only connects and reports, so each camera should see none of the step
    // commands checked below.
    const ProcessRun run = CliOnCameras({"dpc", "--json"}, cases, cameras);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = JsonLines(run.out);
    // This is ASSERT so that lines[i] below cannot index past the end.
    ASSERT_EQ(lines.size(), std::size(cases)) << run.out;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].ip);
        EXPECT_EQ(lines[i], (Json{{"address", cases[i].ip},
                                  {"ok", true},
                                  {"mode", cases[i].mode},
                                  {"state", cases[i].state},
                                  {"message", DpcMessageText(cases[i].row)},
                                  {"hint", DpcHintText(cases[i].hint)}}));
        // Only the state was read: no step of the procedure was taken.
        for (const char* step : {"1:73", "1:50", "1:70"})
            EXPECT_FALSE(cameras[i]->received(step)) << step;
    }
}

TEST_F(CliDpcEndToEnd, RunDrivesTheProcedureThroughTheCamerasRestarts)
{
    auto camera = Camera("{net}.11", "0,1,3,6");
    const ProcessRun run = Cli({"dpc", "{net}.11", "--run"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string expected;
    // The progress rows come in exactly this order, each prefixed with the camera's address, and a
    // summary line follows them.
    for (const std::string& row : Rows({10, 0, 1, 10, 2, 4, 6, 10, 7, 8}))
        expected += "{net}.11: " + row + "\n";
    expected += "{net}.11: mode=6 state=finished message=\"" + std::string(DpcMessageText(8)) + "\" hint=\"\"\n";
    EXPECT_EQ(run.out, expected);
    std::vector<std::string> steps;
    // Only the three step commands are kept and all other traffic is ignored. The expected
    // sequence sends 1:50 twice, between 1:73 and 1:70.
    for (const std::string& c : camera->commands())
        if (c == "1:73" || c == "1:50" || c == "1:70")
            steps.push_back(c);
    EXPECT_EQ(steps, (std::vector<std::string>{"1:73", "1:50", "1:50", "1:70"}));
}

TEST_P(CliDpcHeaders, RunReportsItsRowsAsJsonAndWhereTheProcedureStopped)
{
    const struct {
        const char* ip;
        const char* dpc;
        bool ok;
        std::vector<std::string> rows;
        const char* error;
    } cases[] = {
        {"{net}.21", "none", true, Rows({10, 2, 4, 7, 8}), nullptr},
        {"{net}.22", "-1,1,6", true, Rows({10, 2, 4, 7, 8}), nullptr},
        {"{net}.23", "-1,8", false, Rows({10, 2, 12}),
         "the procedure stopped at \"No more light, pls switch to more brighten area\""},
        {"{net}.24", "4", false, Rows({10, 4}), "mode 4 takes no search step"},
    };
    std::vector<std::unique_ptr<CamsimProcess>> cameras;
    const ProcessRun run = CliOnCameras({"dpc", "--run", "--json"}, cases, cameras);
    // One run covers all four cameras, and two of them fail, so the whole run exits with 1.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const auto lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), std::size(cases)) << run.out;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].ip);
        // The default is the opposite of the expected value, so a line with no "ok" key fails the
        // check.
        EXPECT_EQ(lines[i].value("ok", !cases[i].ok), cases[i].ok);
        EXPECT_EQ(lines[i]["rows"], Json(cases[i].rows));
        // The error text is checked only for the cases that expect the procedure to stop.
        if (cases[i].error) {
            EXPECT_EQ(lines[i].value("error", ""), cases[i].error);
        }
    }
}

// Each TEST_P of CliDpcHeaders runs once per header from test::ReplyHeaders(), with each instance
// named by ReplyHeaderName.
INSTANTIATE_TEST_SUITE_P(Headers, CliDpcHeaders, test::ReplyHeaders(), test::ReplyHeaderName);

}  // namespace
}  // namespace lv
