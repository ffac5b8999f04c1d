#include "panels/discovery_view.h"

#include "app/context.h"
#include "app/ui_thread.h"
#include "discovery/camera_search.h"
#include "panels/network_panel.h"

namespace lv {

void PanelDiscoveryObserver::OnCameraFound(const CameraFoundEvent& event)
{
    PostToUi([event] { ApplyCameraFound(event); });
}

void PanelDiscoveryObserver::OnDiscoveryStarted(DiscoveryStatus)
{
    PostToUi([] {
        if (ControlSurface* view = g_netPanel.view)
            ShowCameraSearchState(*view);
    });
}

void ApplyCameraFound(const CameraFoundEvent& event)
{
    // A row made before the last "Search camera ip" belongs to a list that is gone.
    if (!g_cameraFinder || event.search != g_cameraFinder->CurrentSearch())
        return;
    if (ControlSurface* view = g_netPanel.view)
        AddCameraRow(*view, event.row, event.ip, event.mac);
}

void SearchCameraIp(ControlSurface& view)
{
    view.clearRows(netctl::kCameraList);
    if (!g_cameraFinder)
        return;
    g_cameraFinder->ClearList();
    g_cameraFinder->SendProbes();
}

const char* CameraSearchPlaceholder(DiscoveryStatus status)
{
    switch (status) {
    case DiscoveryStatus::kNotStarted:
    case DiscoveryStatus::kRunning: return "";
    case DiscoveryStatus::kNoCaptureLibrary: return kCaptureLibraryText;
    case DiscoveryStatus::kNoAdapters: return kNoAdapterText;
    case DiscoveryStatus::kNeedsPermission: return kCapturePermissionText;
    case DiscoveryStatus::kNoAdapterOpened: return kNoAdapterOpenedText;
    }
    return "";
}

void ShowCameraSearchState(ControlSurface& view)
{
    view.setText(netctl::kCameraList,
                 CameraSearchPlaceholder(g_cameraFinder ? g_cameraFinder->Status() : DiscoveryStatus::kNotStarted));
}

}  // namespace lv
