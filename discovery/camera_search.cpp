/*
 * Runs camera discovery: Start lists the adapters and loads the capture library once, then opens a
 * capture handle for each stored adapter and starts one thread for each open handle. Each thread
 * waits in poll on its handle and the shared stop pipe, and passes frames through OnCaptureFrame,
 * which keeps only parsed replies for the found-camera list. m_adapters is complete before the
 * first thread starts and is not resized afterwards, so each thread's index and references stay
 * valid until Stop joins them.
 */
#include "discovery/camera_search.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/trace.h"
#include "discovery/capture_handle.h"
#include "discovery/capture_library.h"
#include "discovery/frames.h"
#include "platform/library.h"
#include "platform/sockets.h"

namespace lv {

const char* DiscoveryStatusText(DiscoveryStatus status)
{
    switch (status) {
    case DiscoveryStatus::kNotStarted: return "camera search has not started";
    case DiscoveryStatus::kRunning: return "camera search is running";
    case DiscoveryStatus::kNoCaptureLibrary: return platform::CaptureLibraryNeededText();
    case DiscoveryStatus::kNoAdapters: return "no network adapter to search on";
    case DiscoveryStatus::kNeedsPermission:
        return "camera search needs capture permission: run as root or give the program "
               "cap_net_raw,cap_net_admin (see README)";
    case DiscoveryStatus::kNoAdapterOpened: return "no network adapter could be opened for the camera search";
    }
    // Reached only by a value outside the enumerators; every named status returns inside the
    // switch.
    return "";
}

// m_observer is declared first, so it is set before m_list takes its raw pointer; the search keeps
// the observer alive.
CIPCameraSearch::CIPCameraSearch(std::shared_ptr<DiscoveryObserver> observer)
    : m_observer(std::move(observer)), m_list(m_observer.get())
{
}

// Joins the threads before m_adapters is destroyed; destroying a still joinable std::thread would
// end the program.
CIPCameraSearch::~CIPCameraSearch() { Stop(); }

DiscoveryStatus CIPCameraSearch::Start()
{
    if (m_status.load() != DiscoveryStatus::kNotStarted)
        return m_status.load();
    AdapterTable table;
    EnumerateAdapters(table);
    return Start(table, LoadCaptureLibrary());
}

DiscoveryStatus CIPCameraSearch::Start(const AdapterTable& table, const CaptureLibrary* lib)
{
    if (m_status.load() != DiscoveryStatus::kNotStarted)
        return m_status.load();
    if (lib)
        OpenAdapters(*lib, table);
    else
        m_status.store(DiscoveryStatus::kNoCaptureLibrary);
    const DiscoveryStatus status = m_status.load();
    // A call that returned early above never gets here, so repeated Starts do not notify again.
    if (m_observer)
        m_observer->OnDiscoveryStarted(status);
    return status;
}

DiscoveryStatus CIPCameraSearch::OpenAdapters(const CaptureLibrary& lib, const AdapterTable& table)
{
    if (m_status.load() != DiscoveryStatus::kNotStarted)
        return m_status.load();
    const DiscoveryStatus status = OpenEachAdapter(lib, table);
    // Stored only after every thread has been started; the capture threads never read it.
    m_status.store(status);
    return status;
}

DiscoveryStatus CIPCameraSearch::OpenEachAdapter(const CaptureLibrary& lib, const AdapterTable& table)
{
    if (table.count < 1) {
        Trace("Camera search: no network adapter\n");
        return DiscoveryStatus::kNoAdapters;
    }
    // Without the stop pipe, Stop could not wake a thread out of poll, so nothing is opened.
    if (!m_stop.valid()) {
        Trace("Camera search: no stop pipe for the capture threads\n");
        return DiscoveryStatus::kNoAdapterOpened;
    }
    // A machine with many virtual adapters still searches the first sixteen.
    if (table.count > kMaxAdapters)
        Trace("Camera search: %d adapters, the first %d are searched\n", table.count, kMaxAdapters);
    bool permissionDenied = false;
    for (int i = 0; i < table.stored(); ++i) {
        const AdapterRecord& record = table.records[i];
        OpenFailure failure = OpenFailure::kNone;
        std::string why;
        auto handle = CaptureHandle::Open(lib, record.name, failure, why);
        if (handle) {
            m_adapters.push_back(Adapter{record, std::move(handle), {}});
        } else if (failure == OpenFailure::kPermission) {
            permissionDenied = true;   // said once below, not for every adapter
        } else {
            Trace("Capture on %s not opened: %s\n", record.name.c_str(), why.c_str());
        }
    }
    // Permission counts only when nothing opened: two adapters denied and one open give kRunning,
    // with no permission trace.
    if (m_adapters.empty()) {
        if (!permissionDenied)
            return DiscoveryStatus::kNoAdapterOpened;
        Trace("Camera search needs capture permission (root, or cap_net_raw,cap_net_admin): see README\n");
        return DiscoveryStatus::kNeedsPermission;
    }
    // The vector is complete before the first thread starts: none of its entries moves again.
    int running = 0;
    for (size_t i = 0; i < m_adapters.size(); ++i) {
        try {
            // A thread that fails to start leaves its entry not joinable, so probes and
            // OpenAdapterNames skip that adapter.
            m_adapters[i].thread = std::thread(&CIPCameraSearch::CaptureThread, this, static_cast<int>(i));
            ++running;
            Trace("Capture on %s started\n", m_adapters[i].record.name.c_str());
        } catch (const std::system_error&) {
            Trace("Capture on %s: no thread\n", m_adapters[i].record.name.c_str());
        }
    }
    return running > 0 ? DiscoveryStatus::kRunning : DiscoveryStatus::kNoAdapterOpened;
}

void CIPCameraSearch::CaptureThread(int index)
{
    CaptureHandle& handle = *m_adapters[index].handle;
    const std::string& name = m_adapters[index].record.name;
    const CaptureHandle::FrameSink sink = [this, index](std::span<const uint8_t> frame) {
        OnCaptureFrame(index, frame);
    };
    platform::PollEntry fds[2] = {{handle.fd(), platform::kPollIn}, {m_stop.readFd(), platform::kPollIn}};
    std::string why;
    for (;;) {
        // With a library bound, a timeout returns 0 and no revents, which still calls Dispatch and
        // then continues below.
        const int ready = platform::Poll(fds, 2, handle.pollTimeoutMs());
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            why = std::strerror(errno);
            break;
        }
        // The stop pipe is checked before reading, so Stop ends the thread even with frames
        // waiting.
        if (fds[1].revents != 0)
            return;   // Stop
        if (fds[0].revents & platform::kPollInvalid) {
            why = "the capture descriptor was closed";
            break;
        }
        const int got = handle.Dispatch(sink, why);
        if (got < 0)
            break;
        // Loop on when frames came or poll flagged no error or hang-up; only an empty read under
        // such a flag goes on.
        if (got > 0 || !(fds[0].revents & (platform::kPollError | platform::kPollHangUp)))
            continue;
        // An adapter taken down leaves an error on the socket; reading it clears it, so the
        // next poll waits again, and capture goes on once the adapter is up again. A condition
        // that does not clear would wake poll for ever: the capture ends instead.
        int error = 0;
        if ((fds[0].revents & platform::kPollHangUp) || !platform::ReadPendingError(fds[0].fd, error) ||
            error == 0) {
            why = "the adapter went away";
            break;
        }
        Trace("Capture on %s: %s\n", name.c_str(), std::strerror(error));
    }
    Trace("Capture on %s ended: %s\n", name.c_str(), why.c_str());
}

void CIPCameraSearch::OnCaptureFrame(int adapter, std::span<const uint8_t> frame)
{
    const auto reply = ParseReply(frame);
    if (!reply)
        return;
    static const std::string kUnknown;
    // An index outside m_adapters, as a direct caller could pass, is recorded under kUnknown.
    const bool known = adapter >= 0 && adapter < static_cast<int>(m_adapters.size());
    // InsertList drops a MAC already listed, so the adapter that heard a camera first is the one
    // kept.
    m_list.InsertList(reply->ip, reply->mac, known ? m_adapters[adapter].record.name : kUnknown);
}

void CIPCameraSearch::SendProbes()
{
    for (const Adapter& a : m_adapters) {
        if (!a.handle)
            continue;
        // Without an open capture there is no one to hear the answers.
        if (!a.thread.joinable())
            continue;
        const auto probe = BuildProbe(a.record.mac, a.record.ipv4);
        // Send shares the handle's mutex with Dispatch, so it may wait while up to kDispatchBatch
        // frames are handed on.
        if (!a.handle->Send(probe))
            Trace("Probe on %s not sent\n", a.record.name.c_str());
    }
}

void CIPCameraSearch::Stop()
{
    // Signalling wakes every thread's poll through fds[1]; a second Stop finds no joinable thread
    // and joins none.
    m_stop.Signal();
    int joined = 0;
    for (Adapter& a : m_adapters) {
        if (a.thread.joinable()) {
            a.thread.join();
            ++joined;
        }
    }
    if (joined > 0)
        Trace("Camera search stopped: %d capture threads joined\n", joined);
}

std::vector<std::string> CIPCameraSearch::OpenAdapterNames() const
{
    std::vector<std::string> names;
    // Joined or never-started threads are not joinable, so after Stop this list is empty.
    for (const Adapter& a : m_adapters)
        if (a.thread.joinable())
            names.push_back(a.record.name);
    return names;
}

}  // namespace lv
