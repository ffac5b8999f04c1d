#pragma once
// The PTZ panel (tab "PTZ settings"): pan/tilt/zoom/focus of dome cameras, exposure, IR LEDs,
// aperture, lens corrections, head firmware, and in its lower half the presets and cruise
// groups. The head's state that outlives the panel's window is kept in g_ptzPanel. The queries
// that wait for the camera (the PTZ information record, the lens correction) run as jobs; their
// results reach whichever PTZ panel is shown when they arrive.

#include "panels/panel_logic.h"

namespace lv {

namespace ptzctl {
inline constexpr int kAutoCruise = 1068;
inline constexpr int kFocusPlus = 1074;
inline constexpr int kExposureOn = 1199;
inline constexpr int kExposureOff = 1200;
inline constexpr int kIrLedOff = 1201;
inline constexpr int kIrLedOn = 1202;
inline constexpr int kApertureOn = 1204;
inline constexpr int kApertureOff = 1205;
inline constexpr int kSpecificLensCorrection = 1206;
inline constexpr int kLensCorrection = 1207;
inline constexpr int kUp = 1208;
inline constexpr int kLeft = 1209;
inline constexpr int kRight = 1210;
inline constexpr int kDown = 1211;
inline constexpr int kZoomPlus = 1212;
inline constexpr int kZoomMinus = 1214;
inline constexpr int kFocusMinus = 1215;
inline constexpr int kAutoFocus = 1216;
inline constexpr int kManualFocus = 1217;
inline constexpr int kSetupPresetPosition = 1218;
inline constexpr int kChooseHeadFile = 1220;
inline constexpr int kUpdateHead = 1221;
inline constexpr int kLensValue = 1237;
inline constexpr int kAddPreset = 1239;
inline constexpr int kPresetList = 1240;
inline constexpr int kCruiseGroup = 1241;
inline constexpr int kPresetId = 1242;
inline constexpr int kPresetName = 1243;
inline constexpr int kCruiseInterval = 1244;
inline constexpr int kDeletePreset = 1245;
inline constexpr int kCruiseGroupLabel = 1246;
inline constexpr int kPresetIdLabel = 1247;
inline constexpr int kPresetNameLabel = 1248;
inline constexpr int kCruiseIntervalLabel = 1249;
inline constexpr int kSecondsLabel = 1250;
inline constexpr int kHeadUpgradeProgress = 1255;
inline constexpr int kHeadVersionLabel = 1256;
inline constexpr int kHeadVersion = 1257;
}  // namespace ptzctl

class PtzPanel : public PanelLogic {
public:
    void OnCreate(ControlSurface& view) override;
    void OnDestroy() override;
    // Without a control connection every control but "Choose updating files" only shows "The
    // camera has not been connected!".
    void OnCommand(int id) override;
    // A click in the preset list: the selected row's ID goes into the preset ID edit.
    void OnListClick();

private:
    ControlSurface* m_view = nullptr;
};

}  // namespace lv
