// The PTZ panel's upper half over fake controls: its creation step and which head controls a
// camera enables, the commands of its buttons, the movement toggle, the lens correction, and
// what every control does without a camera.
#include "panels/ptz_panel.h"

#include <algorithm>

#include "app/file_chooser.h"
#include "ptz_test_support.h"
#include "test_context.h"

namespace lv {
namespace {

using namespace ptzctl;
using test::CameraCommand;
using test::FakeSurface;
using test::HeadCommand;
using test::kPtzOffAtCreation;
using test::PtzForm;
using Bytes = std::vector<uint8_t>;

class PtzPanelTest : public test::PtzTest {
protected:
    // A connected camera without a head: creation reads nothing from it, and every byte the
    // camera receives afterwards came from a command.
    void CreateOverFixedCamera()
    {
        // CreateOverFixedCamera sets the stream first, so OnCreate reads it when deciding which
        // head controls to enable. The stream's other flags keep their defaults.
        StreamInfo stream;
        stream.connected = true;
        SetStream(stream);
        UseConnectedCamera();
        // OnCreate comes last so that both the stream and the camera just set are in place when it
        // runs.
        panel.OnCreate(view, TestContext());
    }
};

TEST_F(PtzPanelTest, CreationBuildsTheListAndTheGroupChoice)
{
    EXPECT_FALSE(TestContext().g_ptzPanel.recordMade);
    // A nonzero byte placed before the first creation shows that creation zeroes the whole record,
    // which the all_of check below confirms.
    TestContext().g_ptzPanel.m_pPTZInfo[5] = 9;
    panel.OnCreate(view, TestContext());
    EXPECT_EQ(TestContext().g_ptzPanel.view, &view);
    EXPECT_TRUE(TestContext().g_ptzPanel.recordMade);
    EXPECT_TRUE(std::all_of(TestContext().g_ptzPanel.m_pPTZInfo.begin(), TestContext().g_ptzPanel.m_pPTZInfo.end(),
                            [](uint8_t b) { return b == 0; }));
    // Each column is checked as its heading paired with the number the panel gives it.
    const std::vector<std::pair<std::string, int>> columns = {
        {"", 30}, {"ID", 50}, {"Preset Name", 80}, {"Interval time", 45}};
    EXPECT_EQ(view.at(kPresetList).columns, columns);
    const std::vector<std::string> groups = {"1", "2", "3", "4"};
    EXPECT_EQ(view.at(kCruiseGroup).items, groups);
    // The first cruise group starts selected.
    EXPECT_EQ(view.currentIndex(kCruiseGroup), 0);
    panel.OnDestroy();
    // OnDestroy detaches the form from the shared panel state.
    EXPECT_EQ(TestContext().g_ptzPanel.view, nullptr);

    // The record is made once per run; a later creation keeps what it holds.
    TestContext().g_ptzPanel.m_pPTZInfo[5] = 9;
    FakeSurface again = PtzForm();
    panel.OnCreate(again, TestContext());
    // The byte planted after the first creation survives, because recordMade is already set and
    // the record is not zeroed again.
    EXPECT_EQ(TestContext().g_ptzPanel.m_pPTZInfo[5], 9);
    panel.OnDestroy();
}

// Records the controls enabled, in order.
class EnablingSurface : public FakeSurface {
public:
    // Only enablings are recorded, in call order. Disablings pass through with no entry.
    void setEnabled(int id, bool enabled) override
    {
        if (enabled)
            enabledInOrder.push_back(id);
        // The base call keeps isEnabled in step, so the test can also check each control's final
        // state.
        FakeSurface::setEnabled(id, enabled);
    }
    std::vector<int> enabledInOrder;
};

TEST_F(PtzPanelTest, HeadControlsAreEnabledInTheirOrderOnlyForAConnectedPanTiltCamera)
{
    // The order in which a connected pan-tilt camera's controls are enabled, as raw control ids.
    // The two IR LED controls come first only when the stream reports IR LEDs.
    const std::vector<int> headOrder = {
        1199, 1200, 1204, 1205, 1208, 1211, 1209, 1210, 1212, 1214, 1074, 1215, 1216, 1217, 1218, 1220,
        1221, 1240, 1246, 1247, 1248, 1249, 1250, 1241, 1242, 1243, 1244, 1239, 1245, 1068, 1256, 1257};
    std::vector<int> withIrLeds = {1201, 1202};
    withIrLeds.insert(withIrLeds.end(), headOrder.begin(), headOrder.end());
    // Only connected together with ptz enables anything. The irLed flag alone, as on the box
    // camera, adds nothing.
    const struct {
        const char* name;
        bool connected, ptz, irLed;
        std::vector<int> enabled;
    } cases[] = {
        {"no camera", false, false, false, {}},
        {"box camera", true, false, true, {}},
        {"dome not connected", false, true, true, {}},
        {"dome without IR LEDs", true, true, false, headOrder},
        {"dome with IR LEDs", true, true, true, withIrLeds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamInfo stream;
        stream.connected = c.connected;
        stream.ptz = c.ptz;
        stream.irLed = c.irLed;
        SetStream(stream);
        messages.clear();
        EnablingSurface surface;
        // Every control the form starts disabled is declared off, so any control enabled
        // afterwards was enabled by OnCreate.
        for (int id : kPtzOffAtCreation)
            surface.declare(id, "", false);
        // The record is cleared after the declarations so that only OnCreate's enablings count.
        surface.enabledInOrder.clear();
        panel.OnCreate(surface, TestContext());
        EXPECT_EQ(surface.enabledInOrder, c.enabled);
        for (int id : kPtzOffAtCreation)
            EXPECT_EQ(surface.isEnabled(id), std::count(c.enabled.begin(), c.enabled.end(), id) == 1) << id;
        // A dome's creation reads its presets, which needs the control connection.
        const std::vector<std::string> expected =
            c.enabled.empty() ? std::vector<std::string>{} : std::vector<std::string>{"The camera has not been connected!"};
        // No camera connection is set up in this test, so each dome case reports the one message
        // and no case reports more.
        EXPECT_EQ(messages.texts(), expected);
        panel.OnDestroy();
    }
}

TEST_F(PtzPanelTest, EachControlSendsItsCommand)
{
    // Each button is paired with the exact bytes the camera must receive.
    const struct {
        int id;
        Bytes sent;
    } cases[] = {
        {kExposureOn, CameraCommand(80, 1)},   {kExposureOff, CameraCommand(80, 0)},
        {kIrLedOn, CameraCommand(84, 1)},      {kIrLedOff, CameraCommand(84, 0)},
        {kApertureOn, HeadCommand(9)},         {kApertureOff, HeadCommand(8)},
        {kSpecificLensCorrection, HeadCommand(120)}, {kAutoFocus, HeadCommand(50)},
        {kManualFocus, HeadCommand(51)},       {kSetupPresetPosition, HeadCommand(57)},
    };
    CreateOverFixedCamera();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        panel.OnCommand(c.id);
        // Reading exactly the expected number of bytes checks each command's framing. Any extra
        // bytes would still be waiting for the silent() check.
        EXPECT_EQ(camera().read(c.sent.size()), c.sent);
    }
    // Nothing beyond the listed commands reached the camera.
    EXPECT_TRUE(camera().silent());
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(PtzPanelTest, TheEightMovementButtonsShareOneStartStopToggle)
{
    // Each button starts with its own code. Up and down share stop code 24, left and right share
    // 23, the focus buttons share 26 and the zoom buttons share 25.
    const struct {
        std::vector<int> clicks;
        std::vector<uint8_t> codes;
    } cases[] = {
        {{kUp, kUp}, {0, 24}},
        {{kDown, kDown}, {1, 24}},
        {{kLeft, kLeft}, {2, 23}},
        {{kRight, kRight}, {3, 23}},
        {{kFocusMinus, kFocusMinus}, {4, 26}},
        {{kFocusPlus, kFocusPlus}, {5, 26}},
        {{kZoomMinus, kZoomMinus}, {6, 25}},
        {{kZoomPlus, kZoomPlus}, {7, 25}},
        // The second click stops with its own button's stop, whatever moves.
        {{kUp, kLeft, kUp}, {0, 23, 0}},
        {{kZoomPlus, kFocusMinus, kRight, kDown}, {7, 26, 3, 24}},
    };
    CreateOverFixedCamera();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.clicks));
        // The toggle lives in the shared context, not in the panel, so it is reset before each
        // case. Example: in {kUp, kLeft, kUp}, up starts with 0, left finds movement running and
        // sends its stop 23, and up then starts again with 0.
        TestContext().g_ptzPanel.moving = 0;
        for (size_t i = 0; i < c.clicks.size(); ++i) {
            panel.OnCommand(c.clicks[i]);
            // Every click sends exactly one 8-byte head command.
            EXPECT_EQ(camera().read(8), HeadCommand(c.codes[i])) << i;
        }
    }
}

TEST_F(PtzPanelTest, TheToggleOutlivesThePanelAndFlipsWhenNothingCanBeSent)
{
    CreateOverFixedCamera();
    panel.OnCommand(kUp);
    EXPECT_EQ(camera().read(8), HeadCommand(0));
    panel.OnDestroy();

    // The movement started before a tab switch is stopped by the next click.
    FakeSurface again = PtzForm();
    // A new panel still sees the toggle Up left set, because the toggle is kept in the shared
    // context.
    PtzPanel next;
    next.OnCreate(again, TestContext());
    next.OnCommand(kDown);
    // Down sends its own stop, 24, although Up started the movement.
    EXPECT_EQ(camera().read(8), HeadCommand(24));
    EXPECT_EQ(TestContext().g_ptzPanel.moving, 0);

    // A camera whose control connection is down: nothing goes out, the toggle flips all the same.
    UseUnconnectedCamera();
    next.OnCommand(kLeft);
    // The toggle flips even though no bytes go out.
    EXPECT_EQ(TestContext().g_ptzPanel.moving, 1);
    next.OnCommand(kLeft);
    EXPECT_EQ(TestContext().g_ptzPanel.moving, 0);
    // Unlike having no camera at all, a camera with its control connection down shows no message.
    EXPECT_TRUE(messages.texts().empty());
    next.OnDestroy();
}

TEST_F(PtzPanelTest, WithoutACameraEveryControlButTheHeadFileChoiceSaysSo)
{
    // No stream or camera is set, so the panel has no camera.
    panel.OnCreate(view, TestContext());
    std::vector<int> ids = kPtzOffAtCreation;
    // The three lens controls are added because they are not among the controls the form starts
    // disabled.
    ids.insert(ids.end(), {kSpecificLensCorrection, kLensCorrection, kLensValue});
    for (int id : ids) {
        SCOPED_TRACE(id);
        messages.clear();
        panel.OnCommand(id);
        const std::vector<std::string> expected =
            id == kChooseHeadFile ? std::vector<std::string>{} : std::vector<std::string>{"The camera has not been connected!"};
        EXPECT_EQ(messages.texts(), expected);
    }
    // The movement buttons were clicked, yet the toggle never flipped without a camera.
    EXPECT_EQ(TestContext().g_ptzPanel.moving, 0);
    // A lens correction without a camera queues no job.
    EXPECT_FALSE(jobs.busy());
}

// "Choose updating files" needs no camera: the dialog's choice goes to m_szYTFile, and a
// cancelled dialog empties it.
TEST_F(PtzPanelTest, HeadFileChoiceFillsThePathWithoutACamera)
{
    std::string answer = "/tmp/head.bin";
    // The dialog returns `answer` by reference, so changing it changes what the next click
    // receives.
    SetFileDialog(TestContext(), [&answer](const std::string&, const std::string&, const std::string&) { return answer; });
    panel.OnCreate(view, TestContext());
    panel.OnCommand(kChooseHeadFile);
    EXPECT_EQ(TestContext().g_ptzPanel.m_szYTFile, "/tmp/head.bin");
    answer.clear();
    panel.OnCommand(kChooseHeadFile);
    EXPECT_EQ(TestContext().g_ptzPanel.m_szYTFile, "");
    EXPECT_TRUE(messages.texts().empty());
    // The default dialog is restored so that later tests do not call this lambda.
    SetFileDialog(TestContext(), nullptr);
}

// The reset a camera's crash gives: the connection ends with an error, not an orderly close.
void ResetConnection(test::LoopbackPeer& camera)
{
    // Linger on with a zero timeout makes close send a reset instead of an orderly shutdown, so
    // the panel's receive fails rather than seeing end of stream.
    const linger abort{1, 0};
    ::setsockopt(camera.connection(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(camera.takeConnection());
}

// Packs two 32-bit values little-endian: the value in bytes 0 to 3 and the state in bytes 4 to 7.
// For example, 1234 gives D2 04 00 00, and -56 becomes 0xFFFFFFC8, giving C8 FF FF FF.
Bytes LensReply(int32_t value, int32_t state)
{
    Bytes reply(8);
    for (int i = 0; i < 4; ++i) {
        reply[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        reply[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(state) >> (8 * i));
    }
    return reply;
}

TEST_F(PtzPanelTest, LensCorrectionShowsTheValueAndTheCamerasVerdict)
{
    using Message = std::pair<std::string, std::string>;
    // State 1 means thinner, -1 thicker and 0 corrected. Any other state gives the error message,
    // yet the value is still shown, as with 9. A 4-byte reply shows nothing, and a reset shows the
    // receive failure with an empty caption.
    const struct {
        const char* name;
        Bytes reply;        // empty: the connection is reset instead
        std::string value;  // edit 1237 afterwards
        std::vector<Message> messages;
    } cases[] = {
        {"thinner", LensReply(1234, 1), "1234", {{"Gasket thinner", "Warning"}}},
        {"thicker", LensReply(-56, -1), "-56", {{"Gasket thicker", "Warning"}}},
        {"corrected", LensReply(0, 0), "0", {{"Corrected to normal", "Warning"}}},
        {"unknown state", LensReply(9, 7), "9", {{"Receive error, to confirm the control is connected or not!", "Error"}}},
        {"short reply", Bytes{1, 2, 3, 4}, "", {}},
        {"reset", Bytes{}, "", {{"recv adjust zoom failed", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The value edit is emptied in each case so that a value left over from the previous case
        // cannot pass.
        view.setText(kLensValue, "");
        CreateOverFixedCamera();
        panel.OnCommand(kLensCorrection);
        EXPECT_EQ(camera().read(8), HeadCommand(100));
        // The camera measures while the window goes on.
        EXPECT_TRUE(jobs.busy());
        if (c.reply.empty())
            ResetConnection(camera());
        else
            camera().write(c.reply);
        // Settle waits for the job and then delivers its result on the UI thread. Only after that
        // does the value or message appear.
        Settle();
        EXPECT_EQ(view.text(kLensValue), c.value);
        EXPECT_EQ(messages.messages(), c.messages);
        panel.OnDestroy();
    }
}

TEST_F(PtzPanelTest, ALensVerdictArrivingAfterATabSwitchIsStillShown)
{
    CreateOverFixedCamera();
    panel.OnCommand(kLensCorrection);
    EXPECT_EQ(camera().read(8), HeadCommand(100));
    // The panel is destroyed before the camera answers.
    panel.OnDestroy();
    camera().write(LensReply(77, -1));
    Settle();
    // With the form detached, the value is not written, but the verdict message is still shown.
    EXPECT_EQ(view.text(kLensValue), "");
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Gasket thicker"});
}

TEST_F(PtzPanelTest, ListClickCopiesTheMarkedRowsId)
{
    panel.OnCreate(view, TestContext());
    view.insertRow(kPresetList, 0, {"1", "12", "gate", "5"});
    view.insertRow(kPresetList, 1, {"2", "7", "yard", "10"});

    // With no row marked, the ID edit stays empty.
    panel.OnListClick();
    EXPECT_EQ(view.text(kPresetId), "");

    // Marking row 1 copies "7" from its ID column, not its first column.
    view.at(kPresetList).selectionMark = 1;
    panel.OnListClick();
    EXPECT_EQ(view.text(kPresetId), "7");
    panel.OnDestroy();
}

}  // namespace
}  // namespace lv
