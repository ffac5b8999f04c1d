// lumivane-cli autosetup against simulated cameras, as a test station runs it: three cameras
// at once (one good, one whose filter is stuck, one whose lights are dead), one report each with
// its pictures, the exit status of a failed camera, and the MAC step taken from the counter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <nlohmann/json.hpp>
#include <thread>

#include "ops/settings_lock.h"
#include "case_address.h"
#include "cli_e2e_support.h"
#include "firmware_log.h"
#include "temp_config.h"

namespace lv {
namespace {

using test::CamsimProcess;
using test::JsonLines;
using test::ProcessRun;
using test::With;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// Width and height of a PNG file from its header, or 0 x 0 when it is none.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (b.size() < 24 || !std::equal(signature, signature + 8, b.begin()))
        return {0, 0};
    auto be32 = [&b](size_t at) {
        return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
    };
    return {be32(16), be32(20)};
}

class CliAutoSetup : public test::CliEndToEnd {
protected:
    void Flags(int mac, int ir, int light, int switchMode)
    {
        config.writeIni("[NET]\nMAC=255\nMACSTEP=1\n[AUTOSET]\ng_auto_mac_flag=" + std::to_string(mac) +
                        "\ng_auto_ir_flag=" + std::to_string(ir) + "\ng_auto_light_on_flag=" +
                        std::to_string(light) + "\ng_auto_ir_switch_mod_flag=" + std::to_string(switchMode) + "\n");
    }

    test::TempConfigDir config;   // the tool reads its flags and counter from there
};

TEST_F(CliAutoSetup, ThreeCamerasAtOnceEachWithItsVerdictAndReport)
{
    Flags(0, 1, 1, 1);
    const char* ips[] = {"{net}.1", "{net}.2", "{net}.3"};
    std::vector<std::unique_ptr<CamsimProcess>> cameras;
    cameras.push_back(Camera(ips[0], test::kSmall));
    cameras.push_back(Camera(ips[1], With({"--ir-broken"})));
    cameras.push_back(Camera(ips[2], With({"--lights-broken"})));
    const fs::path reportDir = config.iniPath().parent_path().parent_path() / "reports";

    // Watches the cameras' logs: when each got its first command and its last (the switch mode).
    std::atomic<bool> running{true};
    std::vector<int> firstAt(3, -1), lastAt(3, -1);
    std::thread watcher([&] {
        for (int tick = 0; running; ++tick) {
            for (size_t i = 0; i < cameras.size(); ++i) {
                if (firstAt[i] < 0 && cameras[i]->received("1:84"))
                    firstAt[i] = tick;
                if (lastAt[i] < 0 && cameras[i]->received("1:82"))
                    lastAt[i] = tick;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const ProcessRun run = Cli({"autosetup", ips[0], ips[1], ips[2], "--json", "--report", reportDir.string()});
    running = false;
    watcher.join();

    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::vector<Json> reports = JsonLines(run.out);
    ASSERT_EQ(reports.size(), 3u) << run.out;
    const struct {
        bool ok;
        const char* caption;
        std::vector<std::string> lines;
        const char* error;
    } expected[] = {
        {true, "Set up correct", {"", "IR set up successfully", "Lights verified successfully", "Pure hardware switch IR-cut"}, ""},
        {false, "Set up error", {"", "IR set up failed", "Turn on the lights validation canceled", "Pure hardware switch IR-cut"},
         "set up failed: IR set up failed; Turn on the lights validation canceled; Pure hardware switch IR-cut"},
        {false, "Set up error",
         {"", "IR set up successfully", "Turn on the lights validation failed", "Pure hardware switch IR-cut"},
         "set up failed: IR set up successfully; Turn on the lights validation failed; Pure hardware switch IR-cut"},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(ips[i]);
        const Json& r = reports[i];
        EXPECT_EQ(r["address"], ips[i]);
        EXPECT_EQ(r["ok"], expected[i].ok);
        EXPECT_EQ(r["caption"], expected[i].caption);
        EXPECT_EQ(r["lines"], Json(expected[i].lines));
        if (!expected[i].ok) {
            EXPECT_EQ(r["error"], expected[i].error);
        }

        // The record on disk, and the pictures it names.
        ASSERT_TRUE(r.contains("report")) << r.dump();
        const fs::path path = test::InCaseNetwork(r["report"].get<std::string>());
        EXPECT_EQ(path.parent_path(), reportDir);
        std::ifstream in(path);
        const Json record = Json::parse(in, nullptr, false);
        ASSERT_TRUE(record.is_object()) << path;
        EXPECT_EQ(record["address"], test::InCaseNetwork(ips[i]));
        EXPECT_EQ(record["verdict"], expected[i].ok ? "pass" : "fail");
        EXPECT_EQ(record["caption"], expected[i].caption);
        EXPECT_EQ(record["lines"], Json(expected[i].lines));
        EXPECT_EQ(record["camera"]["width"], 640);
        EXPECT_EQ(record["flags"]["mac"], false);
        EXPECT_TRUE(record["mac"].is_null());
        const size_t pictures = i == 1 ? 2 : 4;   // a stuck filter cancels the light test
        ASSERT_EQ(record["measurements"].size(), pictures) << record.dump();
        for (const auto& [name, m] : record["measurements"].items()) {
            SCOPED_TRACE(name);
            EXPECT_EQ(r[name], m["value"]);
            EXPECT_EQ(PngSize(reportDir / m["picture"].get<std::string>()), std::make_pair(640u, 480u));
        }
        EXPECT_EQ(record["ir_red_change"].is_number(), true);
        EXPECT_GT(record["total_ms"].get<int>(), 0);
        EXPECT_GE(record["steps"].size(), 2u);
    }
    // The filter out adds red, the lights add luma.
    EXPECT_GT(reports[0]["R0"].get<int>(), reports[0]["R1"].get<int>());
    EXPECT_GT(reports[0]["L0"].get<int>(), reports[0]["L1"].get<int>());

    // In parallel: every camera had its first command before any had its last.
    ASSERT_GE(*std::min_element(firstAt.begin(), firstAt.end()), 0);
    ASSERT_GE(*std::min_element(lastAt.begin(), lastAt.end()), 0);
    EXPECT_LT(*std::max_element(firstAt.begin(), firstAt.end()), *std::min_element(lastAt.begin(), lastAt.end()));
}

// The MAC step first: with the counter at 255 and the step 1 the camera is sent 256 (2:5, the
// address last byte first) before the switch mode, and ipcamera.ini remembers it. With the
// settings lock kept by another program the camera is sent no address and fails: the caption
// stays "Set up correct" (the MAC step is no test of the camera), the verdict does not.
TEST_F(CliAutoSetup, TheMacStepTakesTheNextAddressOrFailsTheCamera)
{
    const std::string flags = "[AUTOSET]\ng_auto_mac_flag=1\ng_auto_ir_flag=0\ng_auto_light_on_flag=0\n"
                              "g_auto_ir_switch_mod_flag=1\n";
    const struct {
        const char* name;
        bool lockHeld;
        int exitCode;
        bool ok;
        const char* macLine;
        const char* error;           // "" when ok
        const char* mac;             // "" when none
        std::vector<std::string> sent;
        const char* macInFile;
    } cases[] = {
        {"the camera takes it", false, 0, true, "Set up the Mac succeed", "", "00-00-00-00-01-00",
         {"2:5 000100000000", "1:82 00000000"}, "256"},
        {"the settings lock is kept", true, 1, false, "Set up the Mac failed",
         "set up failed: Set up the Mac failed; Pure hardware switch IR-cut", "", {"1:82 00000000"}, "255"},
    };
    const std::string ip = test::CaseAddress(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Flags(1, 0, 0, 1);
        const auto camera = Camera(ip, test::kSmall);
        ProcessRun run;
        {
            std::optional<SettingsLock> other;
            if (c.lockHeld)
                other.emplace();
            run = Cli({"autosetup", ip, "--json"});
        }
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const std::vector<Json> reports = JsonLines(run.out);
        ASSERT_EQ(reports.size(), 1u) << run.out << run.err;
        const Json& r = reports[0];
        EXPECT_EQ(r["ok"], c.ok);
        EXPECT_EQ(r["caption"], "Set up correct");
        EXPECT_EQ(r["lines"], Json({c.macLine, "", "", "Pure hardware switch IR-cut"}));
        if (c.ok) {
            EXPECT_FALSE(r.contains("error")) << r.dump();
            EXPECT_EQ(r["mac"], c.mac);
        } else {
            EXPECT_EQ(r["error"], c.error);
            EXPECT_FALSE(r.contains("mac")) << r.dump();
        }
        // The set-up's messages, beside the connect's dead-pixel query that runs meanwhile. The
        // picture tests were off: nothing measured, no filter moved.
        auto setUp = [&camera] {
            std::vector<std::string> sent = test::CameraLog(camera->logPath()).messagesWithPayload();
            std::erase(sent, "1:74 ");
            return sent;
        };
        // The camera logs a message a moment after it came.
        test::WaitUntil([&] { return setUp().size() >= c.sent.size(); }, 5000);
        EXPECT_EQ(setUp(), c.sent);
        EXPECT_EQ(config.readIni(), "[NET]\nMAC=" + std::string(c.macInFile) + "\nMACSTEP=1\n" + flags);
    }
}

}  // namespace
}  // namespace lv
