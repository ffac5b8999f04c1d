#pragma once
// The network panel (tab "Network connection"): camera address, connection status, identity,
// address assignment, firmware upgrade, discovery list, test commands and the dead-pixel group.

#include <cstdint>
#include <string>

#include "ops/mac_counter.h"   // MacTextFromMac
#include "panels/network_panel_ids.h"
#include "panels/panel_logic.h"

namespace lv {

// Every step of the Disconnect button: both connections told to end, the video area cleared,
// the dead-pixel display reset, status "Disconnected". Also used by Change ip. While the
// auto-setup runs, the connections end once it has switched the lights off.
void DisconnectNetworkPanel(AppContext& context);

// Inserts a found camera at `row`: address in the first column, MAC in the second.
void AddCameraRow(ControlSurface& view, int row, const std::string& ip, const std::string& mac);

class NetworkPanel : public PanelLogic {
public:
    void OnCreate(ControlSurface& view, AppContext& context) override;
    void OnDestroy() override;
    void OnCommand(int id) override;
    // Disconnect ends what waits for the camera (a dead-pixel search of minutes).
    bool LiveWhileBusy(int id) const override { return id == netctl::kDisconnect; }
    // A double click in the camera list: the selected row's address goes into the IP field.
    void OnListDoubleClick();

private:
    void Connect();

    AppContext& context() const { return *m_context; }

    ControlSurface* m_view = nullptr;
    AppContext* m_context = nullptr;
};

}  // namespace lv
