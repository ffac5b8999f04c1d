/*
 * Carries camera-discovery results from the observer callbacks to the network panel. The callbacks
 * do no UI work: they post tasks to the UI thread, and those tasks touch the panel only if its
 * view is still registered in g_netPanel. SearchCameraIp empties the list view and the finder's
 * list, then sends new probes. Each found row carries the search it belongs to, and
 * ApplyCameraFound drops any row whose search is not the finder's current one. The placeholder
 * text comes from the finder's status, and a missing finder counts as not started.
 */
#include "panels/discovery_view.h"

#include "app/context.h"
#include "app/ui_thread.h"
#include "discovery/camera_search.h"
#include "panels/network_panel.h"

namespace lv {

void PanelDiscoveryObserver::OnCameraFound(const CameraFoundEvent& event)
{
    // The event is captured by value, so the posted task owns its own copy. The context is
    // captured by reference, so it must still exist when the task runs.
    PostToUi([&context = m_context, event] { ApplyCameraFound(context, event); });
}

void PanelDiscoveryObserver::OnDiscoveryStarted(DiscoveryStatus)
{
    PostToUi([&context = m_context] {
        // The view is looked up when the task runs, not when it is posted, because the panel may
        // have been destroyed in between.
        if (ControlSurface* view = context.g_netPanel.view)
            ShowCameraSearchState(context, *view);
    });
}

void ApplyCameraFound(AppContext& context, const CameraFoundEvent& event)
{
    // A row made before the last "Search camera ip" belongs to a list that is gone.
    if (!context.g_cameraFinder || event.search != context.g_cameraFinder->CurrentSearch())
        return;
    if (ControlSurface* view = context.g_netPanel.view)
        AddCameraRow(*view, event.row, event.ip, event.mac);
}

void SearchCameraIp(AppContext& context, ControlSurface& view)
{
    // The list view is emptied even when no finder exists.
    view.clearRows(netctl::kCameraList);
    if (!context.g_cameraFinder)
        return;
    context.g_cameraFinder->ClearList();
    context.g_cameraFinder->SendProbes();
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
    // Reached only for a status value outside the listed enumerators.
    return "";
}

void ShowCameraSearchState(const AppContext& context, ControlSurface& view)
{
    view.setText(netctl::kCameraList,
                 CameraSearchPlaceholder(context.g_cameraFinder ? context.g_cameraFinder->Status()
                                                                : DiscoveryStatus::kNotStarted));
}

}  // namespace lv
