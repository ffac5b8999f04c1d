// lumivane-cli's maintenance verbs against simulated cameras, which log every message and check
// every firmware chunk: upgrade and upgrade-head accepted by the camera, a transfer that could
// not finish in time never begun, set-mac continuing one counter across runs and never handing
// out an address twice when runs overlap, and set-ip with the next-address rule.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "base/bytes.h"
#include "camsim_process.h"
#include "reply_headers.h"
#include "run_process.h"
#include "temp_config.h"
#include "test_files.h"

namespace lv {
namespace {

using test::CamsimProcess;
using test::ProcessRun;
using Json = nlohmann::json;

const std::vector<std::string> kSmall = {"--size=320x240", "--loop-seconds=1", "--gop=5", "--no-audio", "--noise=0"};

std::vector<uint8_t> Firmware(uint32_t size1, uint32_t size2)
{
    std::vector<uint8_t> file(8 + uint64_t{size1} + size2);
    PutU32(file.data(), size1);
    PutU32(file.data() + 4, size2);
    std::mt19937 random(7);
    for (size_t i = 8; i < file.size(); ++i)
        file[i] = static_cast<uint8_t>(random());
    return file;
}

// The JSON objects of a report or a log, one a line; a line still being written is left out.
std::vector<Json> Lines(const std::string& text)
{
    std::vector<Json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (Json j = Json::parse(line, nullptr, false); !j.is_discarded())
            out.push_back(std::move(j));
    return out;
}

// Built only with both programs (tests/cli/CMakeLists.txt).
class CliMaintenance : public ::testing::Test {
protected:
    // A simulated camera on `ip` ("{net}.4", this test's own network, case_address.h) with a real
    // camera's ports, logging to a file of the test's.
    struct Camera {
        std::unique_ptr<test::TempPath> log;
        std::unique_ptr<CamsimProcess> process;
        std::vector<Json> Log() const
        {
            std::ifstream in(log->path());
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return Lines(all);
        }
        std::vector<Json> Events(const std::string& name) const
        {
            std::vector<Json> out;
            for (const Json& j : Log())
                if (j.value("event", "") == name)
                    out.push_back(j);
            return out;
        }
    };
    Camera Start(const std::string& ip, std::vector<std::string> options = {})
    {
        Camera c;
        c.log = std::make_unique<test::TempPath>(".jsonl");
        options.insert(options.end(), kSmall.begin(), kSmall.end());
        options.push_back("--log=" + c.log->str());
        c.process = std::make_unique<CamsimProcess>(camsim, test::InCaseNetwork(ip), options, 9001, 9000);
        EXPECT_TRUE(c.process->ready());
        return c;
    }
    ProcessRun Cli(const std::vector<std::string>& args) { return test::RunInCaseNetwork(cli, args); }

    const std::string camsim = LV_CAMSIM_PATH;
    const std::string cli = LV_CLI_PATH;
    test::TempConfigDir config;
};

// Once per kind of reply header the camera sends.
class CliMaintenanceHeaders : public CliMaintenance, public ::testing::WithParamInterface<std::string> {};

TEST_P(CliMaintenanceHeaders, UpgradeSendsAFileTheCameraAccepts)
{
    const Camera camera = Start("{net}.1", {test::ReplyHeaderOption(GetParam())});
    const test::TempPath file(".wiu");
    test::WriteBytes(file.str(), Firmware(2 * 1024 * 1024 + 3, 700 * 1024));
    const ProcessRun run = Cli({"upgrade", "{net}.1", file.str(), "--json", "--timeout=60"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Json> report = Lines(run.out);
    ASSERT_EQ(report.size(), 1u) << run.out;
    EXPECT_EQ(report[0].value("ok", false), true) << run.out;
    EXPECT_EQ(report[0].value("bytes", 0u), 2u * 1024 * 1024 + 3 + 700 * 1024);
    // Not a terminal: plain progress lines on standard error, a line per tenth.
    EXPECT_NE(run.err.find("{net}.1: upgrade 50%\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("{net}.1: upgrade 100%\n"), std::string::npos) << run.err;
    const std::vector<Json> outcomes = camera.Events("firmware");
    ASSERT_EQ(outcomes.size(), 2u);
    for (const Json& o : outcomes)
        EXPECT_TRUE(o.value("ok", false)) << o.dump();
}

TEST_F(CliMaintenance, UpgradeRefusesWhatItCannotFinishAndSendsNothing)
{
    const Camera camera = Start("{net}.2");
    const test::TempPath big(".wiu"), damaged(".wiu");
    test::WriteBytes(big.str(), Firmware(4 * 1024 * 1024, 0));
    std::vector<uint8_t> bad = Firmware(1000, 1000);
    bad.pop_back();
    test::WriteBytes(damaged.str(), bad);
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"upgrade", "{net}.2", big.str(), "--timeout=3"}, "more than the time-out leaves; nothing was sent"},
        {{"upgrade", "{net}.2", damaged.str()}, "the upgrade file is damaged"},
        {{"upgrade", "{net}.2", "/tmp/lumivane-no-such.wiu"}, "the file cannot be opened"},
    };
    for (const auto& c : cases) {
        const ProcessRun run = Cli(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.error;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    // The dead-pixel query (1:74) of every connect aside, no camera command went out.
    for (const Json& line : camera.Log()) {
        if (line.value("class", -1) == 1) {
            EXPECT_EQ(line.value("code", -1), 74) << line.dump();
        }
    }
}

TEST_P(CliMaintenanceHeaders, UpgradeHeadWaitsForTheHeadAndReadsItsVersion)
{
    const Camera camera = Start("{net}.3", {"--identity=8.4.3.1", "--head-version=4.2", "--head-upgrade-ms=1500",
                                              test::ReplyHeaderOption(GetParam())});
    const test::TempPath file(".bin");
    test::WriteBytes(file.str(), Firmware(50000, 0));
    const ProcessRun run = Cli({"upgrade-head", "{net}.3", file.str(), "--timeout=30"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("head_version=4.2"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("{net}.3: head 100%\n"), std::string::npos) << run.err;
    const std::vector<Json> outcomes = camera.Events("firmware");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].value("image", ""), "0:102");
    EXPECT_TRUE(outcomes[0].value("ok", false));
}

INSTANTIATE_TEST_SUITE_P(Headers, CliMaintenanceHeaders, test::AllReplyHeaders(), test::ReplyHeaderName);

TEST_F(CliMaintenance, SetMacContinuesTheCounterAcrossRuns)
{
    const Camera camera = Start("{net}.4");
    config.writeIni("[NET]\nMAC=255\nMACSTEP=1\n");
    const char* expected[] = {"00-00-00-00-01-00", "00-00-00-00-01-01", "00-00-00-00-01-02"};
    for (const char* mac : expected) {
        const ProcessRun run = Cli({"set-mac", "{net}.4", "--json"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Lines(run.out).at(0).value("mac", ""), mac);
    }
    // A step of its own, not saved as the window's step.
    const ProcessRun stepped = Cli({"set-mac", "{net}.4", "--step", "16"});
    EXPECT_EQ(stepped.out, "{net}.4: mac=00-00-00-00-01-12 counter=274\n");
    std::vector<std::string> sent;
    for (const Json& e : camera.Events("mac"))
        sent.push_back(e.value("mac", ""));
    EXPECT_EQ(sent, (std::vector<std::string>{"00-00-00-00-01-00", "00-00-00-00-01-01", "00-00-00-00-01-02",
                                              "00-00-00-00-01-12"}));
    EXPECT_EQ(config.readIni(), "[NET]\nMAC=274\nMACSTEP=1\n");
}

TEST_F(CliMaintenance, OverlappingSetMacRunsNeverGiveTheSameAddress)
{
    const Camera a = Start("{net}.5");
    const Camera b = Start("{net}.6");
    const Camera c = Start("{net}.7");
    config.writeIni("[NET]\nMAC=100\n");
    // Two runs at once, the second with two cameras of its own.
    ProcessRun first, second;
    std::thread one([&] { first = Cli({"set-mac", "{net}.5", "--json"}); });
    std::thread two([&] { second = Cli({"set-mac", "{net}.6", "{net}.7", "--json"}); });
    one.join();
    two.join();
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(second.exitCode, 0) << second.err;
    std::set<std::string> macs;
    for (const Camera* camera : {&a, &b, &c}) {
        const std::vector<Json> events = camera->Events("mac");
        ASSERT_EQ(events.size(), 1u);
        macs.insert(events[0].value("mac", ""));
    }
    EXPECT_EQ(macs, (std::set<std::string>{"00-00-00-00-00-65", "00-00-00-00-00-66", "00-00-00-00-00-67"}));
    EXPECT_EQ(config.readIni(), "[NET]\nMAC=103\n");
}

// An ipcamera.ini that is there but that the user running the tool cannot read (mode 000; root
// reads any file, so then the tool runs as the user nobody, in a folder nobody may write):
// set-mac and autosetup fail with the file and the reason, send the camera nothing but the
// connect's own query, and leave the file as it was.
TEST_F(CliMaintenance, AnUnreadableSettingsFileIsLeftAloneAndNoMacGoesOut)
{
    const std::string text = "[NET]\nMAC=4000\nMACSTEP=1\n[AUTOSET]\ng_auto_mac_flag=1\n";
    config.writeIni(text);
    const std::string ini = config.iniPath().string();
    ASSERT_EQ(::chmod(ini.c_str(), 0), 0);
    std::string program = cli;
    std::vector<std::string> prefix;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(config.iniPath().parent_path().parent_path().c_str(), 0755), 0);
        ASSERT_EQ(::chown(config.iniPath().parent_path().c_str(), 65534, 65534), 0);
        program = "/usr/bin/setpriv";
        prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", cli};
    }
    const std::string unreadable = "the settings file " + ini + " cannot be read (Permission denied): ";
    const struct {
        const char* verb;
        std::string error;
    } cases[] = {
        {"set-mac", "{net}.8: " + unreadable + "the MAC counter is unknown; nothing was sent\n"},
        {"autosetup", "{net}.8: " + unreadable + "the MAC counter and the [AUTOSET] flags are unknown; nothing was sent\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb);
        const Camera camera = Start("{net}.8");
        std::vector<std::string> args = prefix;
        args.insert(args.end(), {c.verb, "{net}.8"});
        const ProcessRun run = test::RunInCaseNetwork(program, args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.error);
        // The connect's dead-pixel query may or may not have gone out before the tool ended.
        for (const Json& j : camera.Log()) {
            if (!j.contains("event")) {
                EXPECT_EQ(std::to_string(j.value("class", -1)) + ":" + std::to_string(j.value("code", -1)), "1:74");
            }
        }
    }
    ASSERT_EQ(::chmod(ini.c_str(), 0644), 0);
    EXPECT_EQ(config.readIni(), text);
}

TEST_F(CliMaintenance, SetIpSendsTheAddressGivenOrTheNextOne)
{
    const struct {
        const char* camera;
        std::vector<std::string> args;
        const char* sent;
    } cases[] = {
        {"{net}.99", {"set-ip", "--next", "{net}.99"}, "{net}.101"},
        {"{net}.199", {"set-ip", "{net}.199", "--next"}, "{net}.201"},
        {"{net}.253", {"set-ip", "--next", "{net}.253"}, "{net}.254"},
        {"{net}.254", {"set-ip", "--next", "{net}.254"}, "{net}.254"},
        {"{net}.8", {"set-ip", "{net}.8", "192.168.7.9"}, "192.168.7.9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.camera);
        const Camera camera = Start(c.camera);
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const ProcessRun run = Cli(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(Lines(run.out).at(0).value("ip", ""), c.sent);
        const std::vector<Json> events = camera.Events("ip");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].value("ip", ""), test::InCaseNetwork(c.sent));
    }
}

TEST_F(CliMaintenance, UsageErrors)
{
    const std::vector<std::vector<std::string>> cases = {
        {"set-ip", "{net}.9"},
        {"set-ip", "--next", "{net}.9", "{net}.10"},
        {"set-ip", "{net}.9", "{net}.10", "{net}.11"},
        {"set-ip", "{net}.9", "0.0.0.0"},
        {"set-mac", "{net}.9", "extra"},
        {"set-mac", "{net}.9", "--step", "two"},
        {"upgrade", "{net}.9"},
        {"upgrade-head", "{net}.9", "a.bin", "b.bin"},
    };
    for (const auto& args : cases) {
        const ProcessRun run = Cli(args);
        EXPECT_EQ(run.exitCode, 2) << args[0] << " " << args.back() << ": " << run.err;
    }
}

}  // namespace
}  // namespace lv
