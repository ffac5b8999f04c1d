// lumivane-cli's image verb, the network panel's test buttons and the PTZ panel's one-command
// buttons against simulated cameras: every option and verb as the bytes the camera received,
// in order, and the controls the window keeps disabled for a camera refused with nothing sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli_e2e_support.h"
#include "firmware_log.h"

namespace lv {
namespace {

using test::CliEndToEnd;
using test::ProcessRun;
using test::With;

// A control message as it came over the wire: the header's four 16-bit fields (class, code,
// param, length) little-endian, then the payload, in hex.
std::string WireHex(const nlohmann::json& m)
{
    std::string hex;
    char two[8];
    for (const char* field : {"class", "code", "param", "len"}) {
        const int v = m.value(field, -1);
        std::snprintf(two, sizeof two, "%02x%02x", v & 0xff, (v >> 8) & 0xff);
        hex += two;
    }
    return hex + m.value("payload", "");
}

// What the connect itself asks every time (the PTZ record, the head version, the dead-pixel
// state) is not the verb's.
bool AskedByTheConnect(const nlohmann::json& m)
{
    const int cls = m.value("class", -1);
    const int code = m.value("code", -1);
    return (cls == 0 && (code == 32 || code == 101)) || (cls == 1 && code == 74);
}

std::vector<std::string> Received(const test::CamsimProcess& camera)
{
    std::vector<std::string> out;
    const test::CameraLog log(camera.logPath());
    for (const nlohmann::json& m : log.lines())
        if (!m.contains("event") && m.contains("class") && !AskedByTheConnect(m))
            out.push_back(WireHex(m));
    return out;
}

// What the camera received, once it has logged at least `count` messages (or 10 s went by): the
// camera is another program, and may log the tool's last message after the tool has ended.
std::vector<std::string> ReceivedAtLeast(const test::CamsimProcess& camera, size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> all = Received(camera);
    while (all.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        all = Received(camera);
    }
    return all;
}

struct Case {
    std::vector<std::string> args;       // after the verb's words and the address
    std::vector<std::string> received;   // the messages, in hex, in order
};

struct Refused {
    std::vector<std::string> args;
    std::string error;
};

class CliPanelButtons : public CliEndToEnd {
protected:
    // Runs each case against `camera` and compares what the camera received meanwhile.
    void ExpectEach(const test::CamsimProcess& camera, std::vector<std::string> verb,
                    const std::vector<Case>& cases, const std::string& address)
    {
        for (const Case& c : cases) {
            std::vector<std::string> args = verb;
            args.push_back(address);
            args.insert(args.end(), c.args.begin(), c.args.end());
            std::string text;
            for (const std::string& a : args)
                text += a + " ";
            SCOPED_TRACE(text);
            const size_t before = Received(camera).size();
            const ProcessRun run = Cli(args);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            const std::vector<std::string> all = ReceivedAtLeast(camera, before + c.received.size());
            EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.received);
        }
    }

    // Each is refused with its reason and sends nothing, not even the options the camera could take.
    void ExpectRefused(const test::CamsimProcess& camera, const std::vector<Refused>& cases)
    {
        for (const Refused& c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.args));
            const size_t before = Received(camera).size();
            const ProcessRun run = Cli(c.args);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, c.error);
            EXPECT_EQ(Received(camera).size(), before);
        }
    }
};

// Header {1, code, 0, 12} and a 32-bit value; header {1, code, 0, 8} alone.
const std::vector<Case> kImageCases = {
    {{"--standard", "P"}, {"010022000000" "0c00" "03000000"}},
    {{"--standard=N"}, {"010022000000" "0c00" "00000000"}},
    {{"--light-mode", "natural"}, {"010058000000" "0c00" "00000000"}},
    {{"--light-mode", "unnatural"}, {"010058000000" "0c00" "01000000"}},
    {{"--ir-cut-mode", "hw-sw"}, {"010052000000" "0c00" "01000000"}},
    {{"--ir-cut-mode", "hw"}, {"010052000000" "0c00" "00000000"}},
    {{"--resolution", "1280x720"}, {"010033000000" "0c00" "02000000"}},
    {{"--resolution", "960x720"}, {"010033000000" "0c00" "04000000"}},
    {{"--frame-rate", "full"}, {"01002e000000" "0c00" "01000000"}},
    {{"--frame-rate", "1/2"}, {"01002e000000" "0c00" "02000000"}},
    {{"--frame-rate", "1/3"}, {"01002e000000" "0c00" "03000000"}},
    {{"--frame-rate", "1/4"}, {"01002e000000" "0c00" "04000000"}},
    {{"--ir-cut", "0"}, {"010054000000" "0c00" "00000000"}},
    {{"--ir-cut", "1"}, {"010054000000" "0c00" "01000000"}},
    {{"--light", "on"}, {"010053000000" "0c00" "00000000"}},
    {{"--light", "off"}, {"010053000000" "0c00" "01000000"}},
    {{"--light-sets", "1"}, {"010096000000" "0c00" "01000000"}},
    {{"--light-sets", "2"}, {"010096000000" "0c00" "02000000"}},
    {{"--light-sets", "3"}, {"010096000000" "0c00" "03000000"}},
    {{"--light-sets", "4"}, {"010096000000" "0c00" "04000000"}},
    {{"--ir-led-test"}, {"010039000000" "0800"}},
    {{"--ir-iris"}, {"010078000000" "0800"}},
    {{"--ir-daytime"}, {"010055000000" "0800"}},
    // Several options: in the order given, an option given twice sent twice.
    {{"--light", "off", "--ir-iris", "--standard", "N", "--light", "on", "--frame-rate", "1/3"},
     {"010053000000" "0c00" "01000000", "010078000000" "0800", "010022000000" "0c00" "00000000",
      "010053000000" "0c00" "00000000", "01002e000000" "0c00" "03000000"}},
};

TEST_F(CliPanelButtons, EveryImageOptionSendsItsControlsBytesInTheOrderGiven)
{
    // A 1280-wide box camera with an IR-cut filter (the camera's default size and identity).
    auto camera = Camera("{net}.1", {"--loop-seconds=1", "--no-audio", "--noise=0"});
    ExpectEach(*camera, {"image"}, kImageCases, "{net}.1");
    const ProcessRun json = Cli({"image", "{net}.1", "--ir-daytime", "--light-sets", "2", "--json"});
    EXPECT_EQ(json.out, "{\"address\":\"{net}.1\",\"ok\":true,\"commands\":[\"1:85\",\"1:150\"]}\n");
}

TEST_F(CliPanelButtons, TheNetworkPanelsTestButtonsSendTheirCommands)
{
    auto camera = Camera("{net}.2", With({}));
    // Auto white balance: header {1, 108, 1, 8}.
    ExpectEach(*camera, {"light-leak"}, {{{}, {"01003c000000" "0800"}}}, "{net}.2");
    ExpectEach(*camera, {"awb"}, {{{}, {"01006c000100" "0800"}}}, "{net}.2");
    ExpectEach(*camera, {"invert"}, {{{}, {"010028000000" "0800"}}}, "{net}.2");
}

TEST_F(CliPanelButtons, ThePtzPanelsButtonsSendTheirCommands)
{
    // An IR high speed dome: a head and IR LEDs, every button enabled.
    auto camera = Camera("{net}.3", With({"--identity=8.4.39.1", "--head-version=2.5"}));
    ExpectEach(*camera, {"ptz", "exposure"},
               {{{"on"}, {"010050000000" "0c00" "01000000"}}, {{"off"}, {"010050000000" "0c00" "00000000"}}},
               "{net}.3");
    ExpectEach(*camera, {"ptz", "ir-led"},
               {{{"on"}, {"010054000000" "0c00" "01000000"}}, {{"off"}, {"010054000000" "0c00" "00000000"}}},
               "{net}.3");
    // Class 0: header {0, code, 0, 8}.
    ExpectEach(*camera, {"ptz", "aperture"}, {{{"on"}, {"000009000000" "0800"}}, {{"off"}, {"000008000000" "0800"}}},
               "{net}.3");
    ExpectEach(*camera, {"ptz", "focus"},
               {{{"auto"}, {"000032000000" "0800"}}, {{"manual"}, {"000033000000" "0800"}}}, "{net}.3");
    ExpectEach(*camera, {"ptz", "specific-lens"}, {{{}, {"000078000000" "0800"}}}, "{net}.3");
    ExpectEach(*camera, {"ptz", "setup-preset"}, {{{}, {"000039000000" "0800"}}}, "{net}.3");
}

TEST_F(CliPanelButtons, WhatTheWindowKeepsDisabledIsRefusedWithNothingSent)
{
    // A box camera without an IR-cut filter, 1920 wide.
    auto box = Camera("{net}.4", {"--identity=8.4.2.1", "--size=1920x1080", "--loop-seconds=1", "--no-audio",
                                  "--noise=0"});
    ExpectRefused(*box,
                  {{{"image", "{net}.4", "--light", "on", "--ir-cut", "1"},
                    "{net}.4: the camera has no IR-cut filter: --ir-cut refused; nothing was sent\n"},
                   {{"image", "{net}.4", "--ir-cut-mode", "hw", "--light", "on"},
                    "{net}.4: the camera has no IR-cut filter: --ir-cut-mode refused; nothing was sent\n"},
                   {{"image", "{net}.4", "--standard", "P", "--resolution", "1280x720"},
                    "{net}.4: the camera's picture is 1920 wide: only a 1280- or 960-wide camera takes "
                    "--resolution; nothing was sent\n"},
                   {{"ptz", "exposure", "{net}.4", "on"}, "{net}.4: the camera has no pan/tilt head; nothing was sent\n"},
                   {{"ptz", "setup-preset", "{net}.4"}, "{net}.4: the camera has no pan/tilt head; nothing was sent\n"}});
    // Enabled whatever the camera.
    ExpectEach(*box, {"ptz", "specific-lens"}, {{{}, {"000078000000" "0800"}}}, "{net}.4");

    // A high speed dome without IR LEDs: "IR led on" and "IR led off" stay disabled.
    auto dome = Camera("{net}.5", With({"--identity=8.4.3.1", "--head-version=2.5"}));
    ExpectRefused(*dome,
                  {{{"ptz", "ir-led", "{net}.5", "on"}, "{net}.5: the camera has no IR LEDs; nothing was sent\n"}});
}

}  // namespace
}  // namespace lv
