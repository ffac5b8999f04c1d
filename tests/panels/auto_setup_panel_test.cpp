// "Auto  Setup" on the network panel: the connection check that ends the sequence without a
// summary, the MAC step before everything, the job that runs the rest while the button shows
// its step, and the summary box with its caption. The camera here never sends a picture; the
// picture tests run end to end against the simulated camera.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "app/ui_thread.h"
#include "base/job_runner.h"
#include "fake_camera.h"
#include "fake_surface.h"
#include "ops/settings_lock.h"
#include "panel_test_support.h"
#include "ops/auto_setup_sequence.h"
#include "panels/image_panel.h"
#include "panels/network_panel.h"
#include "stream/camera_stream.h"
#include "test_context.h"

namespace lv {
namespace {

using namespace setuptext;
using test::CameraCommand;
using test::WaitUntil;

constexpr int kLongWaitMs = 10000;

class AutoSetupPanelTest : public test::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        dispatcher.adoptCurrentThread();
        SetUiDispatcher(&dispatcher);
        jobs = std::make_unique<JobRunner>(dispatcher);
        TestContext().g_jobRunner = jobs.get();
        view.declare(netctl::kAutoSetup, "Auto  Setup");
        panel.OnCreate(view, TestContext());
    }
    void TearDown() override
    {
        panel.OnDestroy();
        jobs->stop();
        TestContext().g_jobRunner = nullptr;
        SetUiDispatcher(nullptr);
        PanelTest::TearDown();
    }
    void SetFlags(bool mac, bool ir, bool light, bool switchMode)
    {
        TestContext().settings.g_auto_mac_flag = mac;
        TestContext().settings.g_auto_ir_flag = ir;
        TestContext().settings.g_auto_light_on_flag = light;
        TestContext().settings.g_auto_ir_switch_mod_flag = switchMode;
    }
    // The current session's stream as a finished handshake leaves it.
    void StreamUp(bool irCut)
    {
        const auto stream = CurrentStream(TestContext());
        ASSERT_TRUE(stream);
        stream->m_bConnected = 1;
        stream->m_bIRCut = irCut;
    }
    void Press()
    {
        panel.OnCommand(netctl::kAutoSetup);
        dispatcher.drain();
    }
    // Runs the UI thread until the job's summary box was shown; its text and caption.
    std::pair<std::string, std::string> Summary()
    {
        const bool shown = WaitUntil(
            [&] {
                dispatcher.drain();
                return !jobs->busy() && !messages.messages().empty();
            },
            kLongWaitMs);
        if (!shown)
            return {"(none)", "(none)"};
        return messages.messages().back();
    }

    ManualDispatcher dispatcher;
    std::unique_ptr<JobRunner> jobs;
    test::FakeSurface view;
    NetworkPanel panel;
};

TEST_F(AutoSetupPanelTest, WithoutAConnectedCameraNothingRunsAndNothingIsShown)
{
    SetFlags(false, true, true, true);
    // No session at all, then one whose control connection exists but whose stream is not up.
    Press();
    EXPECT_FALSE(jobs->busy());
    UseConnectedCamera();
    Press();
    EXPECT_FALSE(jobs->busy());
    dispatcher.drain();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(camera().silent());
    EXPECT_EQ(view.text(netctl::kAutoSetup), "Auto  Setup");
}

TEST_F(AutoSetupPanelTest, SummariesOfTheStepsThatNeedNoPicture)
{
    const struct {
        const char* name;
        bool irCut;
        bool ir, light, switchMode;
        std::vector<uint8_t> sent;
        std::string text, caption;
        int irCutModeId;
    } cases[] = {
        {"every flag cleared", true, false, false, false, {}, "\n\n\n", "Set up correct", imgctl::kIrCutHwSw},
        {"the switch step", true, false, false, true, CameraCommand(82, 0), "\n\n\nPure hardware switch IR-cut",
         "Set up correct", imgctl::kIrCutHw},
        {"a camera without IR-cut", false, true, true, true, {},
         "\nThis camera without IR-cut\n\nThis camera without IR-cut", "Set up error", imgctl::kIrCutHwSw},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        TestContext().g_imagePanel.irCutModeId = imgctl::kIrCutHwSw;
        UseConnectedCamera();
        StreamUp(c.irCut);
        SetFlags(false, c.ir, c.light, c.switchMode);
        Press();
        EXPECT_EQ(Summary(), std::make_pair(c.text, c.caption));
        EXPECT_EQ(messages.messages().size(), 1u);
        if (!c.sent.empty()) {
            EXPECT_EQ(camera().read(c.sent.size()), c.sent);
        }
        EXPECT_TRUE(camera().silent());
        // The choice the switch step made is the image panel's once the job is done.
        EXPECT_EQ(TestContext().g_imagePanel.irCutModeId, c.irCutModeId);
        EXPECT_EQ(view.text(netctl::kAutoSetup), "Auto  Setup");
    }
}

// The MAC step before everything else: the camera takes the next address from the counter of
// the file (255 + 1 = 256, sent last byte first) ahead of the switch mode, the file remembers
// it, and the line says so. A camera that reset the connection, and a settings lock another
// program keeps, give the failure box and the failure line; the caption stays "Set up correct",
// as the MAC step never sets the error flag.
TEST_F(AutoSetupPanelTest, TheMacStepComesFirstAndItsLineTellsWhetherTheCameraTookTheAddress)
{
    const std::vector<uint8_t> setMac = {2, 0, 5, 0, 0, 0, 14, 0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    const std::string before = "[NET]\nMAC=255\nMACSTEP=1\n";
    const struct {
        const char* name;
        bool reset;        // the camera resets the control connection before the press
        bool lockHeld;     // another program keeps the settings lock meanwhile
        std::vector<uint8_t> sent;
        std::vector<std::pair<std::string, std::string>> boxes;
        int32_t mac;
        std::string ini;
    } cases[] = {
        {"the camera takes it", false, false, test::Concat({setMac, CameraCommand(82, 0)}),
         {{"Set up the Mac succeed\n\n\nPure hardware switch IR-cut", "Set up correct"}}, 256,
         "[NET]\nMAC=256\nMACSTEP=1\n"},
        {"the camera reset the connection", true, false, {},
         {{"Set up the Mac failed", ""}, {"Set up the Mac failed\n\n\n", "Set up correct"}}, 256, before},
        {"the settings lock is kept", false, true, CameraCommand(82, 0),
         {{"Set up the Mac failed", ""}, {"Set up the Mac failed\n\n\nPure hardware switch IR-cut", "Set up correct"}},
         0, before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        config.writeIni(before);
        TestContext().settings.g_mac = 0;
        view.setText(netctl::kMacStep, "1");
        UseConnectedCamera();
        StreamUp(true);
        SetFlags(true, false, false, true);
        if (c.reset)
            camera().resetConnection();
        {
            std::optional<SettingsLock> other;
            if (c.lockHeld)
                other.emplace();
            Press();
            ASSERT_TRUE(WaitUntil(
                [&] {
                    dispatcher.drain();
                    return !jobs->busy() && messages.messages().size() >= c.boxes.size();
                },
                3 * kLongWaitMs));
        }
        EXPECT_EQ(messages.messages(), c.boxes);
        if (!c.reset) {
            EXPECT_EQ(camera().read(c.sent.size()), c.sent);
            EXPECT_TRUE(camera().silent());
        }
        EXPECT_EQ(TestContext().settings.g_mac, c.mac);
        EXPECT_EQ(config.readIni(), c.ini);
    }
}

TEST_F(AutoSetupPanelTest, AnUnreadableSettingsFileRefusesTheMacStepAndNothingIsSent)
{
    // A folder where the file should be: there, and no read of it succeeds, even for root.
    std::filesystem::create_directories(config.iniPath());
    const std::string refused = "The MAC address was not changed: the settings file " + config.iniPath().string() +
                                " cannot be read (Is a directory). Nothing was sent to the camera.";
    for (const int button : {netctl::kChangeMac, netctl::kAutoSetup}) {
        SCOPED_TRACE(button);
        messages.clear();
        UseConnectedCamera();
        StreamUp(true);
        SetFlags(true, true, true, true);
        TestContext().settings.g_mac = 77;
        view.setText(netctl::kMacStep, "1");
        panel.OnCommand(button);
        ASSERT_TRUE(WaitUntil(
            [&] {
                dispatcher.drain();
                return !jobs->busy();
            },
            kLongWaitMs));
        EXPECT_EQ(messages.texts(), std::vector<std::string>{refused});
        EXPECT_TRUE(camera().silent());
        EXPECT_EQ(TestContext().settings.g_mac, 77);
        EXPECT_EQ(view.text(netctl::kAutoSetup), "Auto  Setup");
    }
    EXPECT_TRUE(std::filesystem::is_directory(config.iniPath()));
}

TEST_F(AutoSetupPanelTest, TheButtonShowsTheStepWhileTheJobRuns)
{
    UseConnectedCamera();
    StreamUp(true);
    SetFlags(false, true, true, true);
    Press();
    EXPECT_TRUE(jobs->busy());
    // The filter goes out first; the picture comes 5 s later at the earliest.
    EXPECT_EQ(camera().read(12), CameraCommand(84, 0));
    ASSERT_TRUE(WaitUntil(
        [&] {
            dispatcher.drain();
            return view.text(netctl::kAutoSetup) == "Auto setup: IR 0";
        },
        kLongWaitMs));
    // A panel made meanwhile (a tab switch and back) shows the step too.
    test::FakeSurface again;
    NetworkPanel another;
    another.OnCreate(again, TestContext());
    EXPECT_EQ(again.text(netctl::kAutoSetup), "Auto setup: IR 0");
    another.OnDestroy();
    TestContext().g_netPanel.view = &view;

    // Stopped, as at the program's end: no summary, the button as it was.
    jobs->cancelRunning();
    ASSERT_TRUE(WaitUntil(
        [&] {
            dispatcher.drain();
            return !jobs->busy();
        },
        kLongWaitMs));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(view.text(netctl::kAutoSetup), "Auto  Setup");
}

}  // namespace
}  // namespace lv
