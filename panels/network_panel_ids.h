#pragma once
// The control ids of the network panel's form (ui/forms), by which the panel's logic and its form name
// each control. The window's business only: the operations library below the panels never sees
// them (cmake/check_layers.py fails the build when an ops/ file includes a *_ids.h header).

namespace lv {

// Control ids of the network panel's form.
namespace netctl {
inline constexpr int kListen = 1005;
inline constexpr int kAutoMac = 1006;
inline constexpr int kNextIp = 1007;
inline constexpr int kIpAddress = 1162;
inline constexpr int kConnect = 1163;
inline constexpr int kDisconnect = 1164;
inline constexpr int kStatus = 1165;
inline constexpr int kChangeIp = 1168;
inline constexpr int kMac = 1170;
inline constexpr int kChangeMac = 1171;
inline constexpr int kCamVersion = 1172;
inline constexpr int kManualUpgrade = 1174;
inline constexpr int kDpcSearch = 1175;
inline constexpr int kLightLeakage = 1176;
inline constexpr int kDpcDelete = 1177;
inline constexpr int kImageInversion = 1178;
inline constexpr int kAutoSetup = 1179;
inline constexpr int kCamDesc = 1224;
inline constexpr int kMacStep = 1225;
inline constexpr int kDpcMode = 1229;
inline constexpr int kDpcMessage = 1231;
inline constexpr int kSearchCameras = 1236;
inline constexpr int kReboot = 1239;
inline constexpr int kDpcHint = 1252;
inline constexpr int kUpgradeProgress = 1253;
inline constexpr int kCameraList = 1258;
inline constexpr int kAutoWhiteBalance = 1261;
}  // namespace netctl

}  // namespace lv
