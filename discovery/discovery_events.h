#pragma once
// What camera discovery reports to whoever shows its results: each camera as it is first heard,
// and once, whether the search could start. Discovery knows nothing of panels or controls; the
// program turns these into rows of the network panel's camera list, lumivane-cli into lines of
// its report.

#include <cstdint>
#include <string>

namespace lv {

// A camera heard for the first time since the last "Search camera ip".
struct CameraFoundEvent {
    uint64_t search = 0;   // the search it belongs to (CIPCameraSearch::CurrentSearch)
    int row = 0;           // its index in the found-camera list, 0 for the first
    std::string ip;        // "%d.%d.%d.%d"
    std::string mac;       // "%02x-%02x-%02x-%02x-%02x-%02x"
    std::string adapter;   // the adapter whose capture heard it first
};

enum class DiscoveryStatus {
    kNotStarted,
    kRunning,             // at least one adapter is open and captures
    kNoCaptureLibrary,    // libpcap is missing or lacks an entry point
    kNoAdapters,          // no adapter is up with a MAC address
    kNeedsPermission,     // no adapter could be opened: raw capture needs root or capabilities
    kNoAdapterOpened,     // no adapter could be opened for another reason
};

// One line on the status for an operator ("camera search needs capture permission ...").
const char* DiscoveryStatusText(DiscoveryStatus status);

class DiscoveryObserver {
public:
    virtual ~DiscoveryObserver() = default;
    // On a capture thread, with the found-camera list locked so that rows are reported in the
    // order they were made. Must not block and must not call into the discovery object: post
    // the event to the owner's thread.
    virtual void OnCameraFound(const CameraFoundEvent& event) = 0;
    // On the thread that started discovery, once, when the start is done.
    virtual void OnDiscoveryStarted(DiscoveryStatus status) = 0;
};

}  // namespace lv
