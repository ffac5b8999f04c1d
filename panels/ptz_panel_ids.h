#pragma once
// The control ids of the PTZ panel's form (ui/forms), by which the panel's logic and its form name
// each control. The window's business only: the operations library below the panels never sees
// them (cmake/check_layers.py fails the build when an ops/ file includes a *_ids.h header).

namespace lv {

// Control ids of the PTZ panel's form.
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

}  // namespace lv
