// What lumivane-cli leaves in this station's record, and `log` reading it back with its
// filters: set-mac with the operator's unit label, set-ip, reboot, against a simulated camera.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "camsim_process.h"
#include "case_address.h"
#include "run_process.h"
#include "temp_config.h"
#include "test_files.h"

namespace lv {
namespace {

using Json = nlohmann::json;

// Each test starts a simulated camera on a case address with a small, silent, noise-free stream.
// The config is a temporary directory whose station record the CLI writes to.
class StationRecordCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        camera = std::make_unique<test::CamsimProcess>(
            LV_CAMSIM_PATH, test::CaseAddress(1),
            std::vector<std::string>{"--size=320x240", "--loop-seconds=1", "--no-audio", "--noise=0"});
        ASSERT_TRUE(camera->ready());
    }
    // Cli appends the camera's stream and control ports unless toCamera is false. log only reads
    // the local record, so it runs without them.
    test::ProcessRun Cli(std::vector<std::string> args, bool toCamera = true)
    {
        if (toCamera)
            args.insert(args.end(), {"--stream-port", std::to_string(camera->streamPort()), "--control-port",
                                     std::to_string(camera->controlPort())});
        return test::RunProcess(LV_CLI_PATH, args);
    }
    // Lines parses each output line as JSON. Json::parse throws on a torn or non-JSON line, which
    // fails the test.
    std::vector<Json> Lines(const std::string& text)
    {
        std::vector<Json> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            out.push_back(Json::parse(line));
        return out;
    }

    test::TempConfigDir config;
    std::unique_ptr<test::CamsimProcess> camera;
};

// With MAC=255 and MACSTEP=1, the first set-mac takes counter 256, shown as 00-00-00-00-01-00, and
// the second takes 257. Only three of the four commands change the camera, so three lines are
// written. The time is 24 characters ending in Z, the same millisecond UTC form the unit tests
// use.
TEST_F(StationRecordCli, EveryChangeIsOneLineThatLogReadsBackWithItsFilters)
{
    config.writeIni("[NET]\nMAC=255\nMACSTEP=1\n");
    const std::string ip = camera->ip();
    const test::ProcessRun labelled = Cli({"set-mac", ip, "--unit", "SN 0042"});
    ASSERT_EQ(labelled.exitCode, 0) << labelled.err;
    ASSERT_EQ(Cli({"set-mac", ip}).exitCode, 0);
    // A verb that changes nothing leaves nothing.
    ASSERT_EQ(Cli({"info", ip}).exitCode, 0);
    ASSERT_EQ(Cli({"reboot", ip}).exitCode, 0);

    std::ifstream file(config.stationLogPath());
    std::ostringstream text;
    text << file.rdbuf();
    const std::vector<Json> lines = Lines(text.str());
    ASSERT_EQ(lines.size(), 3u) << text.str();
    const Json& first = lines[0];
    EXPECT_EQ(first["program"], "lumivane-cli");
    EXPECT_EQ(first["version"], "8.3.0.8");
    EXPECT_EQ(first["address"], ip);
    EXPECT_EQ(first["op"], "set-mac");
    EXPECT_EQ(first["outcome"], "ok");
    EXPECT_EQ(first["unit"], Json({{"label", "SN 0042"}}));
    EXPECT_EQ(first["details"], Json::parse(R"({"mac":"00-00-00-00-01-00","counter":256})"));
    EXPECT_EQ(first["camera"]["version"], "8.4.21.1");
    EXPECT_EQ(first["time"].get<std::string>().size(), 24u);
    EXPECT_EQ(first["time"].get<std::string>().back(), 'Z');
    EXPECT_EQ(lines[2]["op"], "reboot");
    EXPECT_EQ(lines[2]["details"], Json::parse(R"({"command":"1:42"})"));

    // --op picks both set-mac lines, the second holding the newer MAC. --mac in colon spelling
    // finds that second line, checked past its 24-character time. An address no entry has, or a
    // since in the future, gives empty output.
    const test::ProcessRun macs = Cli({"log", "--op", "set-mac", "--json"}, false);
    EXPECT_EQ(macs.exitCode, 0) << macs.err;
    const std::vector<Json> chosen = Lines(macs.out);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1]["details"]["mac"], "00-00-00-00-01-01");

    const test::ProcessRun one = Cli({"log", "--mac", "00:00:00:00:01:01"}, false);
    EXPECT_EQ(one.out.substr(24), " set-mac " + ip + " ok mac=00-00-00-00-01-01 counter=257\n");
    EXPECT_EQ(Cli({"log", "--address", "127.0.0.1"}, false).out, "");
    EXPECT_EQ(Lines(Cli({"log", "--address", ip, "--json"}, false).out).size(), 3u);
    EXPECT_EQ(Cli({"log", "--since", "2000-01-01", "--op", "reboot", "--csv"}, false).out.substr(0, 14), "time,program,v");
    EXPECT_EQ(Cli({"log", "--since", "2999-01-01"}, false).out, "");

    // Bad usage exits 2: an unreadable --since, --json together with --csv, and --unit on info, a
    // verb that writes no record.
    const test::ProcessRun bad = Cli({"log", "--since", "yesterday"}, false);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')),
              "lumivane-cli: --since needs a DATE as YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS] (UTC): yesterday");
    EXPECT_EQ(Cli({"log", "--json", "--csv"}, false).exitCode, 2);
    EXPECT_EQ(Cli({"info", ip, "--unit", "x"}).exitCode, 2);
}

TEST_F(StationRecordCli, ATornLineIsSkippedWithAWarningByLog)
{
    const std::string ip = camera->ip();
    ASSERT_EQ(Cli({"set-mac", ip}).exitCode, 0);
    std::ofstream(config.stationLogPath(), std::ios::app) << R"({"time":"2026-12-18T04:3)";
    ASSERT_EQ(Cli({"set-mac", ip}).exitCode, 0);
    const test::ProcessRun log = Cli({"log", "--json"}, false);
    EXPECT_EQ(log.exitCode, 0);
    EXPECT_EQ(Lines(log.out).size(), 2u);
    EXPECT_EQ(log.err, "lumivane-cli: warning: station-log.jsonl line 2: not a whole record (torn by a crash?), skipped\n");
}

// A firmware upgrade's line names the file by its size and SHA-256 (sha256sum's, an independent
// reference), and the percent reached.
TEST_F(StationRecordCli, AnUpgradeIsRecordedWithTheFilesDigest)
{
    // The recorded size is the full file FirmwareImageFile builds from 300 KiB and 90 KiB of
    // random bytes, plus 8. The digest is checked against the first 64 characters of sha256sum's
    // output, its hex digest before the file name.
    const test::TempPath file(".wiu");
    test::WriteBytes(file.str(), test::FirmwareImageFile(test::RandomBytes(300 * 1024, 1), test::RandomBytes(90 * 1024, 2)));
    const test::ProcessRun run = Cli({"upgrade", camera->ip(), file.str(), "--unit", "SN-9", "--timeout=60"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const test::ProcessRun sum = test::RunProcess("/usr/bin/sha256sum", {file.str()});
    ASSERT_EQ(sum.exitCode, 0);
    const std::vector<Json> lines = Lines(Cli({"log", "--op", "upgrade", "--json"}, false).out);
    ASSERT_EQ(lines.size(), 1u);
    const Json& details = lines[0]["details"];
    EXPECT_EQ(details["file"], file.str());
    EXPECT_EQ(details["size"], 8 + 390 * 1024);
    EXPECT_EQ(details["sha256"], sum.out.substr(0, 64));
    EXPECT_EQ(details["percent"], 100);
    EXPECT_EQ(lines[0]["outcome"], "ok");
    EXPECT_EQ(lines[0]["unit"]["label"], "SN-9");
}

}  // namespace
}  // namespace lv
