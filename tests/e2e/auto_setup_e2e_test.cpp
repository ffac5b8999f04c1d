// "Auto  Setup" end to end: the network panel over fake controls, the program's job runner and
// current camera session, and the simulated camera, whose picture turns redder with its filter
// out and brighter with its lights on. A good camera passes with the commands in their order;
// a camera without IR-cut and a sequence with every flag cleared end at once; a camera that
// stops sending video mid-test ends with the error caption instead of waiting for ever; the MAC
// step gives the camera the counter's next address first, or says it failed.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <optional>

#include "app/context.h"
#include "app/current_session.h"
#include "app/ui_thread.h"
#include "base/job_runner.h"
#include "base/thread_keeper.h"
#include "camsim_process.h"
#include "case_address.h"
#include "control/camera_control.h"
#include "e2e_support.h"
#include "fake_surface.h"
#include "message_recorder.h"
#include "ops/settings_lock.h"
#include "panels/image_panel.h"
#include "panels/network_panel.h"
#include "stream/camera_stream.h"
#include "tcp_relay.h"
#include "temp_config.h"
#include "test_context.h"

namespace lv {
namespace {

using namespace netctl;

// On this test's own network (case_address.h): ctest runs the cases side by side.
const std::string kCameraIp = test::CaseAddress(1);
const std::vector<std::string> kSmall = {"--size=320x240", "--loop-seconds=1", "--gop=5", "--no-audio", "--noise=0"};

// A class-1 command of the camera's log with its argument, "1:84 0"; bare ones "1:85".
std::vector<std::string> CameraCommands(const std::string& path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_object() || j.contains("event") || j.value("class", -1) != 1)
            continue;
        std::string command = "1:" + std::to_string(j.value("code", -1));
        const std::string payload = j.value("payload", "");
        if (payload.size() == 8)
            command += " " + std::to_string(std::stoul(payload.substr(0, 2), nullptr, 16));
        out.push_back(command);
    }
    return out;
}

// Every control message of the camera's log after the first `from`, "class:code payload".
std::vector<std::string> ControlMessages(const std::string& path, size_t from)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_object() || j.contains("event"))
            continue;
        out.push_back(std::to_string(j.value("class", -1)) + ":" + std::to_string(j.value("code", -1)) + " " +
                      j.value("payload", ""));
    }
    out.erase(out.begin(), out.begin() + static_cast<ptrdiff_t>(std::min(from, out.size())));
    return out;
}

class AutoSetupEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef LV_CAMSIM_PATH
        GTEST_SKIP() << "the simulated camera is not built";
#else
        camsim = LV_CAMSIM_PATH;
#endif
        ResetContext();
        SetUiDispatcher(&dispatcher);
        dispatcher.adoptCurrentThread();
        jobs = std::make_unique<JobRunner>(dispatcher);
        TestContext().g_jobRunner = jobs.get();
        view.declare(kAutoSetup, "Auto  Setup").declare(kStatus, "Not connect");
        panel.OnCreate(view, TestContext());
        // These runs leave the MAC counter alone.
        TestContext().settings.g_auto_mac_flag = 0;
    }
    void TearDown() override
    {
        if (!jobs)
            return;
        EXPECT_TRUE(test::CloseWindow(panel, *jobs, keeper, dispatcher));
    }
    std::unique_ptr<test::CamsimProcess> Camera(std::vector<std::string> more)
    {
        std::vector<std::string> options = kSmall;
        options.insert(options.end(), more.begin(), more.end());
        options.push_back("--log=" + log.str());
        auto camera = std::make_unique<test::CamsimProcess>(camsim, kCameraIp, options);
        EXPECT_TRUE(camera->ready(30000));
        return camera;
    }
    // Connect on the panel, and the UI thread runs until the camera is connected.
    bool Connect(const test::CamsimProcess& camera, uint16_t controlPort = 0)
    {
        SetCameraServices(TestContext(), {&keeper, {}, camera.streamPort(), controlPort ? controlPort : camera.controlPort(), 0});
        view.setText(kIpAddress, kCameraIp);
        panel.OnCommand(kConnect);
        // The dead-pixel query (1:74) is the connect's last step, after "Connected": once the
        // camera has logged it, what it logs next is the test's.
        return DrainUntil([] { return CameraConnected(); }, 20000) && DrainUntil([this] {
                   const std::vector<std::string> sent = CameraCommands(log.str());
                   return std::find(sent.begin(), sent.end(), "1:74") != sent.end();
               }, 20000);
    }
    static bool CameraConnected()
    {
        const auto control = CurrentControl(TestContext());
        const auto stream = CurrentStream(TestContext());
        return control && control->m_bConnected && stream && stream->m_bConnected;
    }
    bool DrainUntil(const std::function<bool()>& condition, int timeoutMs)
    {
        return test::DrainUntil(dispatcher, condition, timeoutMs);
    }
    // Presses "Auto  Setup" and runs the UI thread until the summary box; the steps the button
    // showed meanwhile, in order.
    std::vector<std::string> PressAndWait(int timeoutMs = 120000)
    {
        std::vector<std::string> shown;
        panel.OnCommand(kAutoSetup);
        DrainUntil(
            [&] {
                const std::string text = view.text(kAutoSetup);
                if (shown.empty() || shown.back() != text)
                    shown.push_back(text);
                return !jobs->busy() && !messages.messages().empty();
            },
            timeoutMs);
        return shown;
    }
    std::pair<std::string, std::string> Summary() const
    {
        const auto all = messages.messages();
        return all.empty() ? std::make_pair(std::string("(none)"), std::string()) : all.back();
    }

    std::string camsim;
    test::TempConfigDir config;
    test::MessageRecorder messages;
    test::TempPath log{".jsonl"};
    ManualDispatcher dispatcher;
    ThreadKeeper keeper;
    std::unique_ptr<JobRunner> jobs;
    test::FakeSurface view;
    NetworkPanel panel;
};

TEST_F(AutoSetupEndToEnd, AGoodCameraPassesWithItsCommandsInOrder)
{
    const auto camera = Camera({});
    ASSERT_TRUE(Connect(*camera));
    const size_t before = CameraCommands(log.str()).size();

    const std::vector<std::string> shown = PressAndWait();
    EXPECT_EQ(Summary(), std::make_pair(std::string("\nIR set up successfully\nLights verified successfully\n"
                                                    "Pure hardware switch IR-cut"),
                                        std::string("Set up correct")));
    EXPECT_EQ(messages.messages().size(), 1u);
    // The filter out makes the picture redder (R0 above R1, so B is 0): the lights are tested
    // with the filter out, and the filter is left in.
    const std::vector<std::string> expected = {"1:84 0", "1:84 1", "1:84 0", "1:83 0", "1:83 1",
                                               "1:84 1", "1:85",   "1:108",  "1:82 0"};
    // The client's last sends are out; the camera, another process, logs them as it reads them.
    std::vector<std::string> sent;
    DrainUntil([&] {
        sent = CameraCommands(log.str());
        return sent.size() >= before + expected.size();
    }, 20000);
    sent.erase(sent.begin(), sent.begin() + static_cast<ptrdiff_t>(before));
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(TestContext().g_imagePanel.irCutModeId, imgctl::kIrCutHw);
    // The button told each step, and is itself again at the end.
    const std::vector<std::string> steps = {"Auto setup: IR 0", "Auto setup: IR 1", "Auto setup: Light on",
                                            "Auto setup: Light off"};
    for (const std::string& step : steps)
        EXPECT_NE(std::find(shown.begin(), shown.end(), step), shown.end()) << step;
    EXPECT_EQ(view.text(kAutoSetup), "Auto  Setup");
}

TEST_F(AutoSetupEndToEnd, ACameraWithoutIrCutAndASequenceWithNothingToDoEndAtOnce)
{
    // Type 2: a box or dome camera without a filter.
    const auto camera = Camera({"--camera-type=2"});
    ASSERT_TRUE(Connect(*camera));
    const size_t before = CameraCommands(log.str()).size();
    PressAndWait();
    EXPECT_EQ(Summary(), std::make_pair(std::string("\nThis camera without IR-cut\n\nThis camera without IR-cut"),
                                        std::string("Set up error")));

    messages.clear();
    TestContext().settings.g_auto_ir_flag = TestContext().settings.g_auto_light_on_flag = TestContext().settings.g_auto_ir_switch_mod_flag = 0;
    PressAndWait();
    EXPECT_EQ(Summary(), std::make_pair(std::string("\n\n\n"), std::string("Set up correct")));
    EXPECT_EQ(CameraCommands(log.str()).size(), before);
}

TEST_F(AutoSetupEndToEnd, ACameraThatStopsSendingVideoEndsWithTheErrorCaption)
{
    const auto camera = Camera({});
    ASSERT_TRUE(Connect(*camera));
    TestContext().settings.g_auto_light_on_flag = 0;
    panel.OnCommand(kAutoSetup);
    ASSERT_TRUE(DrainUntil([&] { return view.text(kAutoSetup) == "Auto setup: IR 0"; }, 10000));
    // The camera freezes: no picture, and its stream connection times out meanwhile.
    ASSERT_EQ(::kill(camera->pid(), SIGSTOP), 0);
    const bool ended = DrainUntil([&] { return !jobs->busy() && !messages.messages().empty(); }, 120000);
    ::kill(camera->pid(), SIGCONT);
    ASSERT_TRUE(ended) << "the sequence never ended";
    // The switch step found the control connection gone with the stream, so its line is empty.
    EXPECT_EQ(Summary(), std::make_pair(std::string("\nNo picture from the camera\n"
                                                    "Turn on the lights validation canceled\n"),
                                        std::string("Set up error")));
    EXPECT_EQ(view.text(kAutoSetup), "Auto  Setup");
}

// Disconnect and closing the window in the light test: the lights were switched on (1:83 0);
// the stop switches them off (1:83 1) before the connection goes, and sends nothing after.
TEST_F(AutoSetupEndToEnd, DisconnectOrClosingTheWindowSwitchesTheLightsOffAndStops)
{
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closing the window" : "Disconnect");
        const auto camera = Camera({});
        ASSERT_TRUE(Connect(*camera));
        messages.clear();
        panel.OnCommand(kAutoSetup);
        // The picture with the lights on comes a second after 1:83 0: the stop comes before.
        std::vector<std::string> sent;
        ASSERT_TRUE(DrainUntil([&] {
            sent = CameraCommands(log.str());
            return !sent.empty() && sent.back() == "1:83 0";
        }, 60000));
        if (close) {
            ASSERT_TRUE(test::CloseWindow(panel, *jobs, keeper, dispatcher));
            jobs.reset();
        } else {
            panel.OnCommand(kDisconnect);
            EXPECT_EQ(view.text(kStatus), "Disconnected");
            ASSERT_TRUE(DrainUntil([this] { return !CurrentSession(TestContext()) && !jobs->busy(); }, 20000))
                << "the connection was never closed";
        }
        std::vector<std::string> after;
        DrainUntil([&] {
            after = CameraCommands(log.str());
            return after.size() > sent.size();
        }, 20000);
        ASSERT_GE(after.size(), sent.size());
        EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<ptrdiff_t>(sent.size()), after.end()),
                  std::vector<std::string>{"1:83 1"});
        EXPECT_TRUE(messages.messages().empty()) << "a summary after the stop";
        if (!close) {
            EXPECT_EQ(view.text(kAutoSetup), "Auto  Setup");
        }
    }
}

// The MAC step first: the counter of the file is 255 and the step 1, so the camera is sent 256
// (2:5, the address last byte first: 00 01 00 00 00 00) before the switch mode, and the file
// remembers 256. A camera that reset the control connection, and a settings lock another program
// keeps, give the failure box and line; the MAC step never makes the caption an error.
TEST_F(AutoSetupEndToEnd, TheMacStepGivesTheCameraTheNextAddressFirstOrSaysItFailed)
{
    const std::string before = "[NET]\nMAC=255\nMACSTEP=1\n";
    const struct {
        const char* name;
        bool reset;
        bool lockHeld;
        std::vector<std::string> sent;
        std::vector<std::pair<std::string, std::string>> boxes;
        std::string ini;
    } cases[] = {
        {"the camera takes it", false, false, {"2:5 000100000000", "1:82 00000000"},
         {{"Set up the Mac succeed\n\n\nPure hardware switch IR-cut", "Set up correct"}},
         "[NET]\nMAC=256\nMACSTEP=1\n"},
        {"the camera reset the control connection", true, false, {},
         {{"Set up the Mac failed", ""}, {"Set up the Mac failed\n\n\n", "Set up correct"}}, before},
        {"the settings lock is kept", false, true, {"1:82 00000000"},
         {{"Set up the Mac failed", ""}, {"Set up the Mac failed\n\n\nPure hardware switch IR-cut", "Set up correct"}},
         before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config.writeIni(before);
        TestContext().settings.g_mac = 0;
        TestContext().settings.g_auto_mac_flag = 1;
        TestContext().settings.g_auto_ir_flag = TestContext().settings.g_auto_light_on_flag = 0;
        TestContext().settings.g_auto_ir_switch_mod_flag = 1;
        view.setText(kMacStep, "1");
        const auto camera = Camera({});
        test::TcpRelay control(kCameraIp, camera->controlPort());
        ASSERT_TRUE(Connect(*camera, control.port()));
        const size_t logged = ControlMessages(log.str(), 0).size();
        messages.clear();
        if (c.reset)
            control.Reset();
        {
            std::optional<SettingsLock> other;
            if (c.lockHeld)
                other.emplace();
            panel.OnCommand(kAutoSetup);
            ASSERT_TRUE(DrainUntil([&] { return !jobs->busy() && messages.messages().size() >= c.boxes.size(); },
                                   60000));
        }
        EXPECT_EQ(messages.messages(), c.boxes);
        // The camera logs a message a moment after the client sent it.
        DrainUntil([&] { return ControlMessages(log.str(), logged).size() >= c.sent.size(); }, 5000);
        EXPECT_EQ(ControlMessages(log.str(), logged), c.sent);
        EXPECT_EQ(config.readIni(), c.ini);
        panel.OnCommand(kDisconnect);
        ASSERT_TRUE(DrainUntil([this] { return !CurrentSession(TestContext()) && !jobs->busy() && keeper.Reap() == 0; }, 20000));
    }
}

}  // namespace
}  // namespace lv
