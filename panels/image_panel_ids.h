#pragma once
// The control ids of the image panel's form (ui/forms), by which the panel's logic and its form name
// each control. The window's business only: the operations library below the panels never sees
// them (cmake/check_layers.py fails the build when an ops/ file includes a *_ids.h header).

namespace lv {

// Control ids of the image panel's form.
namespace imgctl {
inline constexpr int kAutoIrSwitchMode = 1004;
inline constexpr int kAutoIr = 1005;
inline constexpr int kAutoLightOn = 1006;
inline constexpr int kFormatP = 1020;
inline constexpr int kFormatN = 1021;
inline constexpr int kNatureLight = 1022;
inline constexpr int kUnnaturalLight = 1023;
inline constexpr int kIrCutHwSw = 1024;
inline constexpr int kIrCutHw = 1025;
inline constexpr int kRes1280 = 1026;
inline constexpr int kRes960 = 1027;
inline constexpr int kSetResolution = 1185;
inline constexpr int kIrLedTesting = 1186;
inline constexpr int kIrIris = 1187;
inline constexpr int kIrDaytime = 1188;
inline constexpr int kIr0 = 1189;
inline constexpr int kIr1 = 1190;
inline constexpr int kLightOn = 1191;
inline constexpr int kLightOff = 1192;
inline constexpr int kOneLightSet = 1195;
inline constexpr int kTwoLightSets = 1196;
inline constexpr int kThreeLightSets = 1197;
inline constexpr int kFourLightSets = 1198;
inline constexpr int kIrCutGroup = 1228;
inline constexpr int kDropFrameSet = 1239;
inline constexpr int kDropFrame = 1260;
}  // namespace imgctl

}  // namespace lv
