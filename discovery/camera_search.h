#pragma once
// CIPCameraSearch: camera discovery on every network adapter of the machine, whatever IP
// addresses the cameras carry. It broadcasts a raw-Ethernet probe of ethertype 0x0909 on each
// adapter and captures the cameras' replies on each, one capture thread per adapter, into the
// found-camera list; new rows go to its observer ("g_cameraFinder" is the program's one).
//
// Threads: Start, SendProbes, ClearList and Stop run on the owner's thread (the UI thread, or
// lumivane-cli's main thread). The capture threads run from Start until Stop, which wakes them
// through a stop pipe and joins them; they wait only in poll() and never block otherwise.

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/stop_pipe.h"
#include "discovery/adapters.h"
#include "discovery/discovery_events.h"
#include "discovery/found_camera_list.h"

namespace lv {

struct CaptureLibrary;
class CaptureHandle;

class CIPCameraSearch {
public:
    // The observer may be null; the search holds it until it is destroyed.
    explicit CIPCameraSearch(std::shared_ptr<DiscoveryObserver> observer);
    ~CIPCameraSearch();   // Stop()
    CIPCameraSearch(const CIPCameraSearch&) = delete;
    CIPCameraSearch& operator=(const CIPCameraSearch&) = delete;

    // EnumerateAdapters, LoadCaptureLibrary, OpenAdapters, then the result to the observer.
    // Only the first call does anything; later ones return the first one's result.
    DiscoveryStatus Start();
    // The same with this adapter table and capture library (null: none is installed) in place
    // of the machine's.
    DiscoveryStatus Start(const AdapterTable& table, const CaptureLibrary* lib);
    // Opens the stored adapters of `table` and starts one capture thread per open adapter. Only
    // the first call does anything.
    DiscoveryStatus OpenAdapters(const CaptureLibrary& lib, const AdapterTable& table);

    // One probe on every open adapter, from its MAC and first IPv4 address ("Search camera ip").
    void SendProbes();
    // Empties the found-camera list and starts a new search ("Search camera ip").
    void ClearList() { m_list.ClearList(); }

    // The capture callback: a reply frame adds its camera to the list; other frames are ignored.
    void OnCaptureFrame(int adapter, std::span<const uint8_t> frame);

    // Ends and joins the capture threads. Idempotent.
    void Stop();

    DiscoveryStatus Status() const { return m_status.load(); }
    std::vector<std::string> OpenAdapterNames() const;
    std::vector<FoundCamera> Cameras() const { return m_list.Cameras(); }
    uint64_t CurrentSearch() const { return m_list.CurrentSearch(); }

private:
    struct Adapter {
        AdapterRecord record;
        std::unique_ptr<CaptureHandle> handle;
        std::thread thread;
    };

    DiscoveryStatus OpenEachAdapter(const CaptureLibrary& lib, const AdapterTable& table);
    void CaptureThread(int index);

    const std::shared_ptr<DiscoveryObserver> m_observer;
    FoundCameraList m_list;
    StopPipe m_stop;
    // Filled by OpenAdapters before any capture thread starts; after that only the owner's
    // thread changes it (Stop joins the threads), and each capture thread reads its own entry.
    std::vector<Adapter> m_adapters;
    std::atomic<DiscoveryStatus> m_status{DiscoveryStatus::kNotStarted};   // written by the owner
};

}  // namespace lv
