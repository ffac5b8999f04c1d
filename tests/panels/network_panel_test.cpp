// The network panel's creation step and the commands it handles so far, over fake controls.
#include "panels/network_panel.h"

#include <condition_variable>
#include <mutex>

#include "base/dispatcher.h"
#include "base/thread_keeper.h"
#include "app/current_session.h"
#include "app/ui_thread.h"
#include "control/camera_control.h"
#include "ops/operator_texts.h"
#include "device/camera_session.h"
#include "stream/camera_stream.h"
#include "case_address.h"
#include "fake_camera.h"
#include "fake_surface.h"
#include "panel_test_support.h"
#include "test_context.h"

namespace lv {
namespace {

using namespace netctl;
using test::FakeSurface;

// The controls as the form starts them: the three dead-pixel buttons disabled, the status
// label with its form text.
FakeSurface NetworkForm()
{
    FakeSurface view;
    view.declare(kDpcMode, "Dead Pixel Mode", false)
        .declare(kDpcSearch, "Search for the Dead Pixel", false)
        .declare(kDpcDelete, "Delete the dead Pixel", false)
        .declare(kStatus, "Not connect")
        .declare(kCamVersion, "0.0.0.0");
    return view;
}

class NetworkPanelTest : public test::PanelTest {};

TEST_F(NetworkPanelTest, CreationPutsTheSavedValuesIntoTheControls)
{
    TestContext().settings.g_macStep = 7;
    TestContext().settings.g_mac = 305419896;
    TestContext().settings.g_auto_mac_flag = 1;
    TestContext().g_netPanel.ipText = "10.1.2.3";
    FakeSurface view = NetworkForm();
    NetworkPanel panel;
    panel.OnCreate(view, TestContext());

    EXPECT_EQ(TestContext().g_netPanel.view, &view);
    EXPECT_EQ(view.at(kUpgradeProgress).low, 0);
    EXPECT_EQ(view.at(kUpgradeProgress).high, 100);
    EXPECT_EQ(view.text(kMacStep), "7");
    EXPECT_EQ(view.text(kMac), "00-00-12-34-56-78");
    EXPECT_EQ(TestContext().g_netPanel.macText, "00-00-12-34-56-78");
    EXPECT_TRUE(view.isChecked(kAutoMac));
    EXPECT_EQ(view.text(kIpAddress), "10.1.2.3");
    EXPECT_EQ(view.text(kDpcMessage), "Pls wait for a while");
    EXPECT_TRUE(view.at(kDpcHint).lightFont);
    EXPECT_EQ(view.text(kDpcHint), "");
    const std::vector<std::pair<std::string, int>> columns = {{"IP", 106}, {"MAC", 130}};
    EXPECT_EQ(view.at(kCameraList).columns, columns);
    EXPECT_EQ(view.rowCount(kCameraList), 0);
    EXPECT_FALSE(view.isChecked(kListen));
    EXPECT_FALSE(view.isChecked(kNextIp));

    panel.OnDestroy();
    EXPECT_EQ(TestContext().g_netPanel.view, nullptr);
}

TEST_F(NetworkPanelTest, MacTextIsTwoZeroBytesAndTheCounterFromItsTopByte)
{
    const struct {
        int32_t mac;
        const char* text;
    } cases[] = {
        {0, "00-00-00-00-00-00"},
        {255, "00-00-00-00-00-ff"},
        {256, "00-00-00-00-01-00"},
        {305419896, "00-00-12-34-56-78"},
        {-1, "00-00-ff-ff-ff-ff"},
        {INT32_MIN, "00-00-80-00-00-00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mac);
        EXPECT_EQ(MacTextFromMac(c.mac), c.text);
    }
}

TEST_F(NetworkPanelTest, AutoMacBoxShowsTheFlag)
{
    TestContext().settings.g_auto_mac_flag = 0;
    FakeSurface view = NetworkForm();
    NetworkPanel panel;
    panel.OnCreate(view, TestContext());
    EXPECT_FALSE(view.isChecked(kAutoMac));
}

TEST_F(NetworkPanelTest, DeadPixelStageEnablesTheOneButtonItNames)
{
    const struct {
        int stage;
        bool mode, search, del;
    } cases[] = {
        {0, false, false, false},
        {1, true, false, false},
        {2, false, true, false},
        {3, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        TestContext().g_dpcStage = c.stage;
        TestContext().g_dpcMsgIndex = 4;
        TestContext().g_dpcHintIndex = 2;
        FakeSurface view = NetworkForm();
        NetworkPanel panel;
        panel.OnCreate(view, TestContext());
        EXPECT_EQ(view.isEnabled(kDpcMode), c.mode);
        EXPECT_EQ(view.isEnabled(kDpcSearch), c.search);
        EXPECT_EQ(view.isEnabled(kDpcDelete), c.del);
        EXPECT_EQ(view.text(kDpcMessage), g_dpcMessages[4]);
        EXPECT_EQ(view.text(kDpcHint), g_dpcHints[2]);
        panel.OnDestroy();
    }
}

TEST_F(NetworkPanelTest, WithoutAStreamTheStatusIsNotConnected)
{
    TestContext().g_connectState = kDisconnected;
    FakeSurface view = NetworkForm();
    NetworkPanel panel;
    panel.OnCreate(view, TestContext());
    EXPECT_EQ(TestContext().g_connectState, kNotConnected);
    EXPECT_EQ(view.text(kStatus), "Not connected");
    EXPECT_EQ(view.text(kCamVersion), "0.0.0.0");
}

TEST_F(NetworkPanelTest, ConnectedStreamShowsIdentityAndStatusOnlyWithAConnectedControl)
{
    StreamInfo stream;
    stream.connected = true;
    stream.version = "1.2.3.4";
    stream.desc = "DM365 dome";
    SetStream(stream);
    TestContext().g_connectState = kConnected;

    {
        // Stream up, no control connection: the label keeps the form's text.
        FakeSurface view = NetworkForm();
        NetworkPanel panel;
        panel.OnCreate(view, TestContext());
        EXPECT_EQ(view.text(kCamVersion), "1.2.3.4");
        EXPECT_EQ(view.text(kCamDesc), "DM365 dome");
        EXPECT_EQ(view.text(kStatus), "Not connect");
        EXPECT_EQ(TestContext().g_connectState, kConnected);
        panel.OnDestroy();
    }
    {
        UseUnconnectedCamera();
        FakeSurface view = NetworkForm();
        NetworkPanel panel;
        panel.OnCreate(view, TestContext());
        EXPECT_EQ(view.text(kStatus), "Not connect");
        panel.OnDestroy();
    }
    {
        UseConnectedCamera();
        FakeSurface view = NetworkForm();
        NetworkPanel panel;
        panel.OnCreate(view, TestContext());
        EXPECT_EQ(view.text(kStatus), "Connected");
        panel.OnDestroy();
    }
}

TEST_F(NetworkPanelTest, AutoMacBoxStoresAndSavesTheFlag)
{
    FakeSurface view = NetworkForm();
    NetworkPanel panel;
    panel.OnCreate(view, TestContext());

    view.setChecked(kAutoMac, false);
    panel.OnCommand(kAutoMac);
    EXPECT_EQ(TestContext().settings.g_auto_mac_flag, 0);
    EXPECT_NE(config.readIni().find("g_auto_mac_flag=0"), std::string::npos);

    view.setChecked(kAutoMac, true);
    panel.OnCommand(kAutoMac);
    EXPECT_EQ(TestContext().settings.g_auto_mac_flag, 1);
    EXPECT_NE(config.readIni().find("g_auto_mac_flag=1"), std::string::npos);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(NetworkPanelTest, DoubleClickPutsTheMarkedRowsAddressIntoTheField)
{
    FakeSurface view = NetworkForm();
    NetworkPanel panel;
    panel.OnCreate(view, TestContext());
    AddCameraRow(view, 0, "192.168.1.20", "00-00-00-00-00-01");
    AddCameraRow(view, 0, "192.168.1.21", "00-00-00-00-00-02");
    EXPECT_EQ(view.cellText(kCameraList, 0, 0), "192.168.1.21");
    EXPECT_EQ(view.cellText(kCameraList, 1, 1), "00-00-00-00-00-01");

    view.at(kCameraList).selectionMark = 1;
    panel.OnListDoubleClick();
    EXPECT_EQ(view.text(kIpAddress), "192.168.1.20");

    // No row carries the mark: the field is left blank.
    view.at(kCameraList).selectionMark = -1;
    panel.OnListDoubleClick();
    EXPECT_EQ(view.text(kIpAddress), "");
}

TEST_F(NetworkPanelTest, CommandsWithoutAControlConnection)
{
    struct Case {
        int id;
        std::vector<std::pair<std::string, std::string>> shown;
    };
    const Case cases[] = {
        {kReboot, {{"The camera is not connected, can not restart!", "Error"}}},
        {kAutoWhiteBalance, {}},
        {kLightLeakage, {}},
        {kImageInversion, {}},
        {kListen, {}},
        {kChangeIp, {{"The camera has not been connected!", ""}}},
        {kChangeMac, {{"The camera has not been connected!", ""}}},
        {kManualUpgrade, {}},   // no file chosen: nothing to say
        {kDpcMode, {{"The camera has not been connected!", ""}}},
        {kDpcSearch, {{"The camera has not been connected!", ""}}},
        {kDpcDelete, {{"The camera has not been connected!", ""}}},
        // Its MAC step (the flag is on by default) comes first and says so; the rest needs a camera.
        {kAutoSetup, {{"The camera has not been connected!", ""}}},
        // Nothing to say without a camera.
        {kSearchCameras, {}}, {kNextIp, {}},
    };
    FakeSurface view = NetworkForm();
    NetworkPanel panel;
    panel.OnCreate(view, TestContext());
    const std::string ip = view.text(kIpAddress);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        messages.clear();
        panel.OnCommand(c.id);
        EXPECT_EQ(messages.messages(), c.shown);
    }
    EXPECT_EQ(view.text(kIpAddress), ip);
    EXPECT_EQ(CurrentSession(TestContext()), nullptr);
    EXPECT_EQ(CurrentControl(TestContext()), nullptr);
    EXPECT_EQ(CurrentStream(TestContext()), nullptr);
}

TEST_F(NetworkPanelTest, CommandsWithAnUnconnectedControlConnection)
{
    // The control object exists but its connection is not up: the commands that tell the
    // operator say so; the test buttons stay silent.
    struct Case {
        int id;
        std::vector<std::pair<std::string, std::string>> shown;
    };
    const Case cases[] = {
        {kReboot, {{"The camera has not been connected!", ""}}},
        {kAutoWhiteBalance, {{"The camera has not been connected!", ""}}},
        {kLightLeakage, {}},
        {kImageInversion, {}},
        {kDpcMode, {{"The camera has not been connected!", ""}}},
        {kDpcSearch, {{"The camera has not been connected!", ""}}},
        {kDpcDelete, {{"The camera has not been connected!", ""}}},
    };
    UseUnconnectedCamera();
    FakeSurface view = NetworkForm();
    NetworkPanel panel;
    panel.OnCreate(view, TestContext());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        messages.clear();
        panel.OnCommand(c.id);
        EXPECT_EQ(messages.messages(), c.shown);
    }
}

TEST_F(NetworkPanelTest, TestButtonsSendTheirCommands)
{
    UseConnectedCamera();
    FakeSurface view = NetworkForm();
    NetworkPanel panel;
    panel.OnCreate(view, TestContext());
    const struct {
        const char* name;
        int id;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"auto white balance", kAutoWhiteBalance, {1, 0, 108, 0, 1, 0, 8, 0}},
        {"light leakage", kLightLeakage, test::CameraCommand(60)},
        {"image inversion", kImageInversion, test::CameraCommand(40)},
        // Last: the real camera goes down after it.
        {"reboot", kReboot, test::CameraCommand(42)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel.OnCommand(c.id);
        EXPECT_EQ(camera().read(c.expected.size()), c.expected);
    }
    EXPECT_TRUE(camera().silent());
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(NetworkPanelTest, DisconnectResetsStatusIdentityAndDeadPixelDisplay)
{
    // With no camera at all, and with a session that the dead-pixel procedure keeps alive:
    // the display is reset the same way, and the session is told to stop and keep nothing.
    for (const bool withSession : {false, true}) {
        SCOPED_TRACE(withSession ? "with a session" : "without a session");
        ResetContext();
        SetCurrentSession(TestContext(), nullptr);
        std::shared_ptr<CameraSession> session;
        if (withSession) {
            session = UseUnconnectedCamera();
            session->SetDpcActive(true);
        }
        TestContext().g_dpcStage = 2;
        TestContext().g_dpcMsgIndex = 4;
        TestContext().g_dpcHintIndex = 2;
        FakeSurface view = NetworkForm();
        NetworkPanel panel;
        panel.OnCreate(view, TestContext());
        view.setText(kCamVersion, "8.4.3.1");
        view.setText(kCamDesc, "DM365 release version.MT9M034.High speed dome");
        ASSERT_TRUE(view.isEnabled(kDpcSearch));

        panel.OnCommand(kDisconnect);

        EXPECT_EQ(view.text(kStatus), "Disconnected");
        EXPECT_EQ(TestContext().g_connectState, kDisconnected);
        EXPECT_EQ(view.text(kCamVersion), "0.0.0.0");
        EXPECT_EQ(view.text(kCamDesc), "");
        EXPECT_EQ(view.text(kDpcMessage), "Pls wait for a while");
        EXPECT_EQ(TestContext().g_dpcStage, 0);
        EXPECT_EQ(TestContext().g_dpcMsgIndex, 1);
        EXPECT_EQ(TestContext().g_dpcHintIndex, 0);
        EXPECT_EQ(view.text(kDpcHint), "");
        EXPECT_TRUE(view.at(kDpcHint).lightFont);
        for (int id : {kDpcMode, kDpcSearch, kDpcDelete})
            EXPECT_FALSE(view.isEnabled(id)) << id;
        if (session) {
            EXPECT_FALSE(session->DpcActive());
            EXPECT_TRUE(session->StopRequested());
            // It stays current until its threads have reported their end.
            EXPECT_EQ(CurrentSession(TestContext()), session);
        } else {
            EXPECT_EQ(CurrentSession(TestContext()), nullptr);
        }
        panel.OnDestroy();
    }
}

// The program's UI thread as the connection tests see it: a manual queue, whose posters can be
// held. A connection thread reports its end as its very last step, so while posts are held a
// thread that has been told to stop stays in its ending state for as long as the test wants.
class HoldingDispatcher : public ManualDispatcher {
public:
    void post(Task task) override
    {
        {
            std::unique_lock lock(m_holdMutex);
            if (m_hold && !onOwnerThread()) {
                ++m_waiting;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return !m_hold; });
                --m_waiting;
            }
        }
        ManualDispatcher::post(std::move(task));
    }
    void hold()
    {
        std::lock_guard lock(m_holdMutex);
        m_hold = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_holdMutex);
            m_hold = false;
        }
        m_changed.notify_all();
    }
    // How many threads wait in post now.
    int waiting() const
    {
        std::lock_guard lock(m_holdMutex);
        return m_waiting;
    }

private:
    mutable std::mutex m_holdMutex;   // guards the two below
    std::condition_variable m_changed;
    bool m_hold = false;
    int m_waiting = 0;
};

// Connect and Disconnect with the program's services: real connection threads on a keeper of
// the test's, their events posted to a queue the test drains.
class NetworkPanelConnectTest : public test::PanelTest {
protected:
    void SetUp() override
    {
        test::PanelTest::SetUp();
        dispatcher.adoptCurrentThread();
        SetUiDispatcher(&dispatcher);
        // The camera's ports; no camera listens on the address. UDP port 0 keeps the client's
        // fixed 9093 free for the other tests that run meanwhile.
        SetCameraServices(TestContext(), {&keeper, {}, CIPCameraStream::kPort, CIPCameraControl::kPort, 0});
        view = NetworkForm();
        panel.OnCreate(view, TestContext());
    }
    void TearDown() override
    {
        dispatcher.release();
        DisconnectCurrentCamera(TestContext());
        EXPECT_TRUE(keeper.StopAll());
        dispatcher.drain();
        panel.OnDestroy();
        SetCameraServices(TestContext(), {});
        SetUiDispatcher(nullptr);
        test::PanelTest::TearDown();
    }

    HoldingDispatcher dispatcher;
    ThreadKeeper keeper;
    FakeSurface view;
    NetworkPanel panel;
};

// A loopback address where no camera listens, on this test's own network (case_address.h) so
// that no other test's camera can be there: the stream keeps retrying.
const std::string kAbsentCamera = test::CaseAddress(93);

TEST_F(NetworkPanelConnectTest, ConnectCreatesOneSessionUntilDisconnectHasEndedIt)
{
    view.setText(kIpAddress, kAbsentCamera);
    panel.OnCommand(kConnect);
    EXPECT_EQ(TestContext().g_netPanel.ipText, kAbsentCamera);
    const std::shared_ptr<CameraSession> session = CurrentSession(TestContext());
    ASSERT_TRUE(session);
    const auto stream = session->stream();
    const auto control = session->control();
    ASSERT_TRUE(stream);
    ASSERT_TRUE(control);
    EXPECT_EQ(stream->ip(), kAbsentCamera);
    EXPECT_EQ(control->ip(), kAbsentCamera);
    EXPECT_EQ(CurrentStream(TestContext()), stream);
    EXPECT_EQ(CurrentControl(TestContext()), control);
    EXPECT_EQ(keeper.Reap(), 2u);

    panel.OnCommand(kConnect);   // a second press changes nothing
    dispatcher.drain();
    EXPECT_EQ(CurrentSession(TestContext()), session);
    EXPECT_EQ(CurrentStream(TestContext()), stream);
    EXPECT_EQ(CurrentControl(TestContext()), control);
    EXPECT_EQ(keeper.Reap(), 2u);

    // Disconnect with the threads' reports held: the last of the two threads reports the end
    // as its very last step, so while reports are held at least one thread is still running and
    // the session is ending, not ended.
    dispatcher.hold();
    panel.OnCommand(kDisconnect);
    EXPECT_TRUE(session->StopRequested());
    ASSERT_TRUE(test::WaitUntil([&] { return dispatcher.waiting() >= 1; }, 10000))
        << "the connection threads reported nothing after Disconnect";
    EXPECT_GE(keeper.Reap(), 1u);

    panel.OnCommand(kConnect);   // the threads are still ending: ignored
    EXPECT_EQ(CurrentSession(TestContext()), session);
    EXPECT_GE(keeper.Reap(), 1u);

    // The end is reported, but not yet applied on the UI thread: still ignored.
    dispatcher.release();
    ASSERT_TRUE(test::WaitUntil([&] { return keeper.Reap() == 0; }, 10000)) << "the threads did not end";
    EXPECT_TRUE(session->Ended());
    EXPECT_EQ(session->stream(), nullptr);
    EXPECT_EQ(session->control(), nullptr);
    panel.OnCommand(kConnect);
    EXPECT_EQ(CurrentSession(TestContext()), session);

    // Applied: the session is let go, and the next press makes a new one.
    dispatcher.drain();
    EXPECT_EQ(CurrentSession(TestContext()), nullptr);
    EXPECT_EQ(CurrentStream(TestContext()), nullptr);
    EXPECT_EQ(CurrentControl(TestContext()), nullptr);
    panel.OnCommand(kConnect);
    const std::shared_ptr<CameraSession> next = CurrentSession(TestContext());
    ASSERT_TRUE(next);
    EXPECT_NE(next->id(), session->id());
    EXPECT_NE(next->stream(), stream);
    EXPECT_EQ(keeper.Reap(), 2u);
}

}  // namespace
}  // namespace lv
