#include "panels/ptz_panel.h"

#include "app/context.h"
#include "app/base/trace.h"
#include "panels/stream_info.h"
#include "panels/surface_helpers.h"

namespace lv {

using namespace ptzctl;

void PtzPanel::OnCreate(ControlSurface& view)
{
    m_view = &view;
    g_ptzPanel.view = &view;
    if (!g_ptzPanel.recordMade) {
        Trace("CPTZDlg::CPTZDlg\n");
        g_ptzPanel.m_pPTZInfo.fill(0);
        g_ptzPanel.recordMade = true;
    }

    view.setColumns(kPresetList, {{"", 30}, {"ID", 50}, {"Preset Name", 80}, {"Interval time", 45}});
    view.setItems(kCruiseGroup, {"1", "2", "3", "4"});
    view.setCurrentIndex(kCruiseGroup, 0);

    // The head controls stay as the form has them (disabled) unless a pan/tilt camera is up.
    const StreamInfo stream = CurrentStreamInfo();
    if (!stream.connected || !stream.ptz)
        return;
    if (stream.irLed)
        EnableAll(view, {kIrLedOff, kIrLedOn}, true);
    EnableAll(view,
              {kExposureOn, kExposureOff, kApertureOn, kApertureOff, kUp, kDown, kLeft, kRight,
               kZoomPlus, kZoomMinus, kFocusPlus, kFocusMinus, kAutoFocus, kManualFocus,
               kSetupPresetPosition, kChooseHeadFile, kUpdateHead, kPresetList,
               kCruiseGroupLabel, kPresetIdLabel, kPresetNameLabel, kCruiseIntervalLabel,
               kSecondsLabel, kCruiseGroup, kPresetId, kPresetName, kCruiseInterval, kAddPreset,
               kDeletePreset, kAutoCruise, kHeadVersionLabel, kHeadVersion},
              true);
    // The preset refresh from the camera and the head version text arrive with the head's
    // queries on the control connection.
}

void PtzPanel::OnDestroy()
{
    if (g_ptzPanel.view == m_view)
        g_ptzPanel.view = nullptr;
    m_view = nullptr;
}

void PtzPanel::OnCommand(int /*id*/)
{
    // Movement, focus, exposure, IR LED, aperture, lens correction, head firmware, presets and
    // cruise arrive with the head's control operations.
}

void PtzPanel::OnListClick()
{
    if (!m_view)
        return;
    const int row = m_view->selectionMark(kPresetList);
    if (row < 0)
        return;
    std::string id = m_view->cellText(kPresetList, row, 1);
    if (id.size() > 3)
        id.resize(3);
    m_view->setText(kPresetId, id);
}

}  // namespace lv
