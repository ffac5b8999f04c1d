// The image panel as the operator uses it: every control of the real form clicked, down to the
// bytes the camera's control port receives, and the three auto-setup boxes saved. The camera is
// a loopback peer on the current session's control connection.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>

#include <memory>

#include "base/ini_file.h"
#include "panels/image_panel.h"
#include "test_context.h"
#include "tests/panels/image_panel_cases.h"
#include "ui/form_surface.h"
#include "ui/panel_widgets.h"

namespace lv {
namespace {

using namespace imgctl;

class ImagePanelFormTest : public test::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // A 1280-wide camera with an IR-cut filter.
        TestContext().g_resolutionIndex = 1;
        StreamInfo stream;
        stream.connected = true;
        stream.irCut = true;
        SetStream(stream);
        UseConnectedCamera();
        panel.reset(CreatePanelWidget(TestContext(), 1, nullptr));
    }
    void TearDown() override
    {
        panel.reset();
        PanelTest::TearDown();
    }
    FormSurface& form() { return panel->surface(); }
    void Click(int id)
    {
        auto* button = form().controlAs<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << "no button " << id;
        button->click();
    }

    std::unique_ptr<PanelWidget> panel;
};

TEST_F(ImagePanelFormTest, EveryControlSendsItsCommandWithItsArgument)
{
    EXPECT_TRUE(form().isEnabled(kIrCutGroup));
    EXPECT_TRUE(form().isEnabled(kSetResolution));
    auto* dropFrame = form().controlAs<QComboBox>(kDropFrame);
    ASSERT_NE(dropFrame, nullptr);
    ASSERT_EQ(dropFrame->count(), 4);
    EXPECT_EQ(dropFrame->itemText(0).toStdString(), "FULL");
    EXPECT_EQ(dropFrame->itemText(3).toStdString(), "1/4");
    EXPECT_EQ(dropFrame->currentIndex(), 0);

    for (const test::ImageCommandCase& c : test::ImageCommandCases()) {
        SCOPED_TRACE(c.name);
        c.prepare(form());
        Click(c.id);
        EXPECT_EQ(camera().read(c.expected.size()), c.expected);
        EXPECT_TRUE(camera().silent(20));
    }
    EXPECT_EQ(TestContext().g_imagePanel.formatId, kFormatN);
    EXPECT_EQ(TestContext().g_imagePanel.lightModeId, kUnnaturalLight);
    EXPECT_EQ(TestContext().g_imagePanel.irCutModeId, kIrCutHw);
    EXPECT_EQ(TestContext().g_imagePanel.resolutionId, kRes960);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ImagePanelFormTest, TheAutoSetupBoxesAreSavedUnderTheirOwnKeys)
{
    // The flags start at 1: a click clears each box, and its own key only.
    for (int id : {kAutoIrSwitchMode, kAutoIr, kAutoLightOn}) {
        EXPECT_TRUE(form().isChecked(id)) << id;
        Click(id);
    }
    Click(kAutoLightOn);
    EXPECT_EQ(TestContext().settings.g_auto_ir_switch_mod_flag, 0);
    EXPECT_EQ(TestContext().settings.g_auto_ir_flag, 0);
    EXPECT_EQ(TestContext().settings.g_auto_light_on_flag, 1);
    const IniText ini(config.readIni());
    EXPECT_EQ(ini.value("AUTOSET", "g_auto_ir_switch_mod_flag"), "0");
    EXPECT_EQ(ini.value("AUTOSET", "g_auto_ir_flag"), "0");
    EXPECT_EQ(ini.value("AUTOSET", "g_auto_light_on_flag"), "1");
    EXPECT_TRUE(camera().silent(20));
}

}  // namespace
}  // namespace lv
