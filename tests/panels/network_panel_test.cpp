// The network panel's creation step and the commands it handles so far, over fake controls.
#include "panels/network_panel.h"

#include <chrono>
#include <thread>

#include "control/camera_control.h"
#include "deadpixel/dpc_texts.h"
#include "stream/camera_connections.h"
#include "stream/camera_stream.h"
#include "fake_surface.h"
#include "panel_test_support.h"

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
    g_macStep = 7;
    g_mac = 305419896;
    g_auto_mac_flag = 1;
    g_netPanel.ipText = "10.1.2.3";
    FakeSurface view = NetworkForm();
    NetworkPanel panel;
    panel.OnCreate(view);

    EXPECT_EQ(g_netPanel.view, &view);
    EXPECT_EQ(view.at(kUpgradeProgress).low, 0);
    EXPECT_EQ(view.at(kUpgradeProgress).high, 100);
    EXPECT_EQ(view.text(kMacStep), "7");
    EXPECT_EQ(view.text(kMac), "00-00-12-34-56-78");
    EXPECT_EQ(g_netPanel.macText, "00-00-12-34-56-78");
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
    EXPECT_EQ(g_netPanel.view, nullptr);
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
    g_auto_mac_flag = 0;
    FakeSurface view = NetworkForm();
    NetworkPanel panel;
    panel.OnCreate(view);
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
        g_dpcStage = c.stage;
        g_dpcMsgIndex = 4;
        g_dpcHintIndex = 2;
        FakeSurface view = NetworkForm();
        NetworkPanel panel;
        panel.OnCreate(view);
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
    g_connectState = kDisconnected;
    FakeSurface view = NetworkForm();
    NetworkPanel panel;
    panel.OnCreate(view);
    EXPECT_EQ(g_connectState.load(), kNotConnected);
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
    g_connectState = kConnected;

    {
        // Stream up, no control connection: the label keeps the form's text.
        FakeSurface view = NetworkForm();
        NetworkPanel panel;
        panel.OnCreate(view);
        EXPECT_EQ(view.text(kCamVersion), "1.2.3.4");
        EXPECT_EQ(view.text(kCamDesc), "DM365 dome");
        EXPECT_EQ(view.text(kStatus), "Not connect");
        EXPECT_EQ(g_connectState.load(), kConnected);
        panel.OnDestroy();
    }
    {
        PublishUnconnectedControl();
        FakeSurface view = NetworkForm();
        NetworkPanel panel;
        panel.OnCreate(view);
        EXPECT_EQ(view.text(kStatus), "Not connect");
        panel.OnDestroy();
    }
    {
        ConnectCamera();
        FakeSurface view = NetworkForm();
        NetworkPanel panel;
        panel.OnCreate(view);
        EXPECT_EQ(view.text(kStatus), "Connected");
        panel.OnDestroy();
    }
}

TEST_F(NetworkPanelTest, AutoMacBoxStoresAndSavesTheFlag)
{
    FakeSurface view = NetworkForm();
    NetworkPanel panel;
    panel.OnCreate(view);

    view.setChecked(kAutoMac, false);
    panel.OnCommand(kAutoMac);
    EXPECT_EQ(g_auto_mac_flag, 0);
    EXPECT_NE(config.readIni().find("g_auto_mac_flag=0"), std::string::npos);

    view.setChecked(kAutoMac, true);
    panel.OnCommand(kAutoMac);
    EXPECT_EQ(g_auto_mac_flag, 1);
    EXPECT_NE(config.readIni().find("g_auto_mac_flag=1"), std::string::npos);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(NetworkPanelTest, DoubleClickPutsTheMarkedRowsAddressIntoTheField)
{
    FakeSurface view = NetworkForm();
    NetworkPanel panel;
    panel.OnCreate(view);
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
        // Not handled by this panel yet: nothing happens.
        {kChangeIp, {}}, {kChangeMac, {}}, {kManualUpgrade, {}}, {kSearchCameras, {}},
        {kAutoSetup, {}}, {kDpcMode, {}}, {kDpcSearch, {}}, {kDpcDelete, {}}, {kNextIp, {}},
    };
    FakeSurface view = NetworkForm();
    NetworkPanel panel;
    panel.OnCreate(view);
    const std::string ip = view.text(kIpAddress);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        messages.clear();
        panel.OnCommand(c.id);
        EXPECT_EQ(messages.messages(), c.shown);
    }
    EXPECT_EQ(view.text(kIpAddress), ip);
    EXPECT_EQ(g_pCameraControl.load(), nullptr);
    EXPECT_EQ(g_pCameraStream.load(), nullptr);
}

TEST_F(NetworkPanelTest, DisconnectResetsStatusIdentityAndDeadPixelDisplay)
{
    g_dpcStage = 2;
    g_dpcMsgIndex = 4;
    g_dpcHintIndex = 2;
    g_dpcActive = true;
    FakeSurface view = NetworkForm();
    NetworkPanel panel;
    panel.OnCreate(view);
    view.setText(kCamVersion, "8.4.3.1");
    view.setText(kCamDesc, "DM365 release version.MT9M034.High speed dome");
    ASSERT_TRUE(view.isEnabled(kDpcSearch));

    panel.OnCommand(kDisconnect);

    EXPECT_EQ(view.text(kStatus), "Disconnected");
    EXPECT_EQ(g_connectState.load(), kDisconnected);
    EXPECT_EQ(view.text(kCamVersion), "0.0.0.0");
    EXPECT_EQ(view.text(kCamDesc), "");
    EXPECT_EQ(view.text(kDpcMessage), "Pls wait for a while");
    EXPECT_EQ(g_dpcStage.load(), 0);
    EXPECT_EQ(g_dpcMsgIndex.load(), 1);
    EXPECT_EQ(g_dpcHintIndex.load(), 0);
    EXPECT_FALSE(g_dpcActive.load());
    EXPECT_EQ(view.text(kDpcHint), "");
    EXPECT_TRUE(view.at(kDpcHint).lightFont);
    for (int id : {kDpcMode, kDpcSearch, kDpcDelete})
        EXPECT_FALSE(view.isEnabled(id)) << id;
}

TEST_F(NetworkPanelTest, ConnectCreatesOnePairUntilDisconnectHasEndedIt)
{
    FakeSurface view = NetworkForm();
    NetworkPanel panel;
    panel.OnCreate(view);
    // A loopback address where no camera listens: the stream keeps retrying.
    view.setText(kIpAddress, "127.0.0.93");
    panel.OnCommand(kConnect);
    EXPECT_EQ(g_netPanel.ipText, "127.0.0.93");
    const auto stream = g_pCameraStream.load();
    const auto control = g_pCameraControl.load();
    ASSERT_TRUE(stream);
    ASSERT_TRUE(control);
    EXPECT_EQ(stream->ip(), "127.0.0.93");

    panel.OnCommand(kConnect);   // a second press changes nothing
    EXPECT_EQ(g_pCameraStream.load(), stream);
    EXPECT_EQ(g_pCameraControl.load(), control);

    panel.OnCommand(kDisconnect);
    panel.OnCommand(kConnect);   // the threads are still ending: ignored
    EXPECT_EQ(g_pCameraStream.load(), stream);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while ((g_pCameraStream.load() || g_pCameraControl.load()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_pCameraStream.load(), nullptr);
    EXPECT_EQ(g_pCameraControl.load(), nullptr);
    StopConnectionThreads();
}

}  // namespace
}  // namespace lv
