// The image panel: restoring its choices at creation, and every command it sends.
#include "panels/image_panel.h"

#include <functional>

#include "fake_surface.h"
#include "image_panel_cases.h"
#include "panel_test_support.h"
#include "test_context.h"

namespace lv {
namespace {

using namespace imgctl;
using test::CameraCommand;
using test::FakeSurface;
using Bytes = std::vector<uint8_t>;

// The IR-cut group is declared disabled, so any test that finds it enabled shows that the panel
// enabled it.
FakeSurface ImageForm()
{
    FakeSurface view;
    view.declare(kIrCutGroup, "IR-cut switchable mode", false);
    return view;
}

class ImagePanelTest : public test::PanelTest {
protected:
    // Replaces the view with a fresh form each time, so loops that create the panel repeatedly
    // start from the same declared state. The view object keeps its address, which the stored view
    // pointer is compared against.
    void Create()
    {
        view = ImageForm();
        panel.OnCreate(view, TestContext());
    }
    FakeSurface view;
    ImagePanel panel;
};

TEST_F(ImagePanelTest, CreationSelectsTheStoredChoices)
{
    TestContext().g_imagePanel.formatId = kFormatN;
    TestContext().g_imagePanel.lightModeId = kUnnaturalLight;
    TestContext().g_imagePanel.irCutModeId = kIrCutHw;
    Create();
    EXPECT_EQ(TestContext().g_imagePanel.view, &view);
    EXPECT_FALSE(view.isChecked(kFormatP));
    EXPECT_TRUE(view.isChecked(kFormatN));
    EXPECT_FALSE(view.isChecked(kNatureLight));
    EXPECT_TRUE(view.isChecked(kUnnaturalLight));
    EXPECT_FALSE(view.isChecked(kIrCutHwSw));
    EXPECT_TRUE(view.isChecked(kIrCutHw));
    const std::vector<std::string> items = {"FULL", "1/2", "1/3", "1/4"};
    EXPECT_EQ(view.at(kDropFrame).items, items);
    EXPECT_EQ(view.currentIndex(kDropFrame), 0);
    panel.OnDestroy();
    EXPECT_EQ(TestContext().g_imagePanel.view, nullptr);
}

TEST_F(ImagePanelTest, ResolutionControlsFollowTheCameraWidth)
{
    const struct {
        int index;
        bool enabled;
        bool checked960;
    } cases[] = {{0, false, false}, {1, true, true}, {2, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        TestContext().g_resolutionIndex = c.index;
        TestContext().g_imagePanel.resolutionId = kRes960;
        Create();
        EXPECT_EQ(view.isEnabled(kRes1280), c.enabled);
        EXPECT_EQ(view.isEnabled(kRes960), c.enabled);
        EXPECT_EQ(view.isEnabled(kSetResolution), c.enabled);
        EXPECT_EQ(view.isChecked(kRes960), c.checked960);
        EXPECT_FALSE(view.isChecked(kRes1280));
        panel.OnDestroy();
    }
}

TEST_F(ImagePanelTest, AutoSetupBoxesShowTheirFlags)
{
    TestContext().settings.g_auto_ir_flag = 0;
    TestContext().settings.g_auto_light_on_flag = 1;
    TestContext().settings.g_auto_ir_switch_mod_flag = 0;
    Create();
    EXPECT_FALSE(view.isChecked(kAutoIr));
    EXPECT_TRUE(view.isChecked(kAutoLightOn));
    EXPECT_FALSE(view.isChecked(kAutoIrSwitchMode));
}

TEST_F(ImagePanelTest, IrCutModeFrameIsEnabledOnlyForAConnectedCameraWithIrCut)
{
    const struct {
        bool connected, irCut, enabled;
    } cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.connected << c.irCut);
        StreamInfo stream;
        stream.connected = c.connected;
        stream.irCut = c.irCut;
        SetStream(stream);
        Create();
        EXPECT_EQ(view.isEnabled(kIrCutGroup), c.enabled);
        EXPECT_TRUE(view.isEnabled(kIrCutHwSw));
        panel.OnDestroy();
    }
}

TEST_F(ImagePanelTest, AutoSetupBoxesStoreAndSaveTheirFlags)
{
    Create();
    const struct {
        int id;
        int32_t* flag;
        const char* key;
    } cases[] = {
        {kAutoIrSwitchMode, &TestContext().settings.g_auto_ir_switch_mod_flag, "g_auto_ir_switch_mod_flag"},
        {kAutoIr, &TestContext().settings.g_auto_ir_flag, "g_auto_ir_flag"},
        {kAutoLightOn, &TestContext().settings.g_auto_light_on_flag, "g_auto_light_on_flag"},
    };
    // Each box is cleared and then set again. After each press, both the flag in memory and the
    // line in the ini file follow the box.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        view.setChecked(c.id, false);
        panel.OnCommand(c.id);
        EXPECT_EQ(*c.flag, 0);
        EXPECT_NE(config.readIni().find(std::string(c.key) + "=0"), std::string::npos);
        view.setChecked(c.id, true);
        panel.OnCommand(c.id);
        EXPECT_EQ(*c.flag, 1);
        EXPECT_NE(config.readIni().find(std::string(c.key) + "=1"), std::string::npos);
    }
}

TEST_F(ImagePanelTest, EachControlSendsItsCommand)
{
    StreamInfo stream;
    stream.connected = true;
    stream.irCut = true;
    SetStream(stream);
    UseConnectedCamera();
    Create();
    // All cases run in table order against one view, so each prepare sets the choices its command
    // reads. The final silence check proves no command sent more bytes than its case expects.
    for (const test::ImageCommandCase& c : test::ImageCommandCases()) {
        SCOPED_TRACE(c.name);
        c.prepare(view);
        panel.OnCommand(c.id);
        EXPECT_EQ(camera().read(c.expected.size()), c.expected);
    }
    EXPECT_TRUE(camera().silent());
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ImagePanelTest, ChoicesAreStoredWhenTheCameraTakesThem)
{
    UseConnectedCamera();
    Create();
    panel.OnCommand(kFormatN);
    panel.OnCommand(kUnnaturalLight);
    panel.OnCommand(kIrCutHw);
    view.setChecked(kRes960, true);
    panel.OnCommand(kSetResolution);
    EXPECT_EQ(TestContext().g_imagePanel.formatId, kFormatN);
    EXPECT_EQ(TestContext().g_imagePanel.lightModeId, kUnnaturalLight);
    EXPECT_EQ(TestContext().g_imagePanel.irCutModeId, kIrCutHw);
    EXPECT_EQ(TestContext().g_imagePanel.resolutionId, kRes960);
}

TEST_F(ImagePanelTest, IrCutButtonsSendNothingForACameraWithoutIrCut)
{
    UseConnectedCamera();
    Create();
    panel.OnCommand(kIr0);
    panel.OnCommand(kIr1);
    // No stream with IR-cut is set here, so both IR buttons must leave the camera silent.
    EXPECT_TRUE(camera().silent());
}

TEST_F(ImagePanelTest, WithoutAControlConnectionOnlyFormatAndLightModeAreStored)
{
    Create();
    view.setChecked(kRes960, true);
    // With no control connection, format and light mode are still stored. The IR-cut mode and
    // resolution keep their defaults, kIrCutHwSw and kRes1280, and no message appears.
    for (int id : {kFormatN, kUnnaturalLight, kIrCutHw, kSetResolution, kDropFrameSet, kIr1,
                   kLightOff, kFourLightSets})
        panel.OnCommand(id);
    EXPECT_EQ(TestContext().g_imagePanel.formatId, kFormatN);
    EXPECT_EQ(TestContext().g_imagePanel.lightModeId, kUnnaturalLight);
    EXPECT_EQ(TestContext().g_imagePanel.irCutModeId, kIrCutHwSw);
    EXPECT_EQ(TestContext().g_imagePanel.resolutionId, kRes1280);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ImagePanelTest, AnUnconnectedControlConnectionComplainsOnlyForSet)
{
    UseUnconnectedCamera();
    Create();
    // Against an unconnected camera these commands show nothing. The format is stored but the
    // IR-cut mode is not, and a direct SetIrCutMode call reports -1.
    for (int id : {kFormatN, kUnnaturalLight, kIrCutHw, kIrIris, kLightOn, kOneLightSet})
        panel.OnCommand(id);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(TestContext().g_imagePanel.formatId, kFormatN);
    EXPECT_EQ(TestContext().g_imagePanel.irCutModeId, kIrCutHwSw);
    EXPECT_EQ(SetIrCutMode(TestContext(), kIrCutHw), -1);

    // Drop-frame set is the one command here that complains, with a single message whose second
    // field is empty.
    panel.OnCommand(kDropFrameSet);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].first, "The camera has not been connected!");
    EXPECT_EQ(messages.messages()[0].second, "");
}

}  // namespace
}  // namespace lv
