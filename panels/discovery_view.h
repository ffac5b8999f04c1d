#pragma once
// How camera discovery appears on the network panel: each found camera as a row of list view
// 1258 (AddCameraRow), "Search camera ip" (1236), and the list's placeholder text when the
// search cannot run: no capture permission, no libpcap, no adapter to search on. Rows are
// posted from the capture threads to the UI thread and applied there; rows of a search that
// "Search camera ip" has since replaced, and rows for a panel that is not shown, are dropped.

#include "app/control_surface.h"
#include "discovery/discovery_events.h"

namespace lv {

struct AppContext;

inline constexpr char kCapturePermissionText[] = "Camera search needs capture permission: see README";
inline constexpr char kCaptureLibraryText[] = "Camera search needs libpcap (package libpcap0.8)";
inline constexpr char kNoAdapterText[] = "No network adapter to search";
inline constexpr char kNoAdapterOpenedText[] = "No network adapter could be opened to search";

// The list's placeholder for a search in this state: empty while it runs or before it starts.
const char* CameraSearchPlaceholder(DiscoveryStatus status);

class PanelDiscoveryObserver : public DiscoveryObserver {
public:
    explicit PanelDiscoveryObserver(AppContext& context) : m_context(context) {}
    void OnCameraFound(const CameraFoundEvent& event) override;
    void OnDiscoveryStarted(DiscoveryStatus status) override;

private:
    AppContext& m_context;
};

// UI thread: one found camera onto the shown network panel.
void ApplyCameraFound(AppContext& context, const CameraFoundEvent& event);

// UI thread: "Search camera ip": the list view emptied, then the found-camera list, then a
// probe on every adapter.
void SearchCameraIp(AppContext& context, ControlSurface& view);

// UI thread: the camera list's placeholder as g_cameraFinder's state asks (the creation step).
void ShowCameraSearchState(const AppContext& context, ControlSurface& view);

}  // namespace lv
