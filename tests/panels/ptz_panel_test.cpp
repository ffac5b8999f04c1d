// The PTZ panel's creation step: its lists, and which head controls a camera enables.
#include "panels/ptz_panel.h"

#include <algorithm>

#include "fake_surface.h"
#include "panel_test_support.h"

namespace lv {
namespace {

using namespace ptzctl;
using test::FakeSurface;

// The controls the form starts disabled.
const int kOffAtCreation[] = {
    kExposureOn, kExposureOff, kIrLedOn, kIrLedOff, kApertureOn, kApertureOff, kUp, kDown,
    kLeft, kRight, kZoomPlus, kZoomMinus, kFocusPlus, kFocusMinus, kAutoFocus, kManualFocus,
    kSetupPresetPosition, kHeadVersionLabel, kHeadVersion, kChooseHeadFile, kUpdateHead,
    kPresetList, kCruiseGroupLabel, kCruiseGroup, kPresetIdLabel, kPresetId, kPresetNameLabel,
    kPresetName, kCruiseIntervalLabel, kCruiseInterval, kSecondsLabel, kAddPreset, kDeletePreset,
    kAutoCruise};

FakeSurface PtzForm()
{
    FakeSurface view;
    for (int id : kOffAtCreation)
        view.declare(id, "", false);
    return view;
}

class PtzPanelTest : public test::PanelTest {};

TEST_F(PtzPanelTest, CreationBuildsTheListAndTheGroupChoice)
{
    FakeSurface view = PtzForm();
    PtzPanel panel;
    EXPECT_FALSE(g_ptzPanel.recordMade);
    g_ptzPanel.m_pPTZInfo[5] = 9;
    panel.OnCreate(view);
    EXPECT_EQ(g_ptzPanel.view, &view);
    EXPECT_TRUE(g_ptzPanel.recordMade);
    EXPECT_TRUE(std::all_of(g_ptzPanel.m_pPTZInfo.begin(), g_ptzPanel.m_pPTZInfo.end(),
                            [](uint8_t b) { return b == 0; }));
    const std::vector<std::pair<std::string, int>> columns = {
        {"", 30}, {"ID", 50}, {"Preset Name", 80}, {"Interval time", 45}};
    EXPECT_EQ(view.at(kPresetList).columns, columns);
    const std::vector<std::string> groups = {"1", "2", "3", "4"};
    EXPECT_EQ(view.at(kCruiseGroup).items, groups);
    EXPECT_EQ(view.currentIndex(kCruiseGroup), 0);
    panel.OnDestroy();
    EXPECT_EQ(g_ptzPanel.view, nullptr);

    // The record is made once per run; a later creation keeps what it holds.
    g_ptzPanel.m_pPTZInfo[5] = 9;
    FakeSurface again = PtzForm();
    panel.OnCreate(again);
    EXPECT_EQ(g_ptzPanel.m_pPTZInfo[5], 9);
}

TEST_F(PtzPanelTest, HeadControlsAreEnabledOnlyForAConnectedPanTiltCamera)
{
    const struct {
        const char* name;
        bool connected, ptz, irLed;
        bool headEnabled, irLedEnabled;
    } cases[] = {
        {"no camera", false, false, false, false, false},
        {"fixed camera", true, false, true, false, false},
        {"pan/tilt not connected", false, true, true, false, false},
        {"pan/tilt without IR LEDs", true, true, false, true, false},
        {"pan/tilt with IR LEDs", true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamInfo stream;
        stream.connected = c.connected;
        stream.ptz = c.ptz;
        stream.irLed = c.irLed;
        SetStream(stream);
        FakeSurface view = PtzForm();
        PtzPanel panel;
        panel.OnCreate(view);
        for (int id : kOffAtCreation) {
            SCOPED_TRACE(id);
            const bool irLed = id == kIrLedOn || id == kIrLedOff;
            EXPECT_EQ(view.isEnabled(id), irLed ? c.irLedEnabled : c.headEnabled);
        }
        panel.OnDestroy();
    }
}

TEST_F(PtzPanelTest, ListClickCopiesTheMarkedRowsId)
{
    FakeSurface view = PtzForm();
    PtzPanel panel;
    panel.OnCreate(view);
    view.insertRow(kPresetList, 0, {"1", "12", "gate", "5"});
    view.insertRow(kPresetList, 1, {"2", "7", "yard", "10"});

    panel.OnListClick();
    EXPECT_EQ(view.text(kPresetId), "");

    view.at(kPresetList).selectionMark = 1;
    panel.OnListClick();
    EXPECT_EQ(view.text(kPresetId), "7");
}

}  // namespace
}  // namespace lv
