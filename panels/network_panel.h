#pragma once
// The network panel (tab "Network connection"): camera address, connection status, identity,
// address assignment, firmware upgrade, discovery list, test commands and the dead-pixel group.

#include <cstdint>
#include <string>

#include "ops/mac_counter.h"   // MacTextFromMac
#include "panels/panel_logic.h"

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


// Every step of the Disconnect button: both connections told to end, the video area cleared,
// the dead-pixel display reset, status "Disconnected". Also used by Change ip. While the
// auto-setup runs, the connections end once it has switched the lights off.
void DisconnectNetworkPanel();

// Inserts a found camera at `row`: address in the first column, MAC in the second.
void AddCameraRow(ControlSurface& view, int row, const std::string& ip, const std::string& mac);

class NetworkPanel : public PanelLogic {
public:
    void OnCreate(ControlSurface& view) override;
    void OnDestroy() override;
    void OnCommand(int id) override;
    // Disconnect ends what waits for the camera (a dead-pixel search of minutes).
    bool LiveWhileBusy(int id) const override { return id == netctl::kDisconnect; }
    // A double click in the camera list: the selected row's address goes into the IP field.
    void OnListDoubleClick();

private:
    void Connect();

    ControlSurface* m_view = nullptr;
};

}  // namespace lv
