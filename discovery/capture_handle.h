#pragma once
// One adapter opened for discovery: live capture of the frames of ethertype 0x0909 that come
// in, and sending of raw frames. Made the modern way (pcap_create, then the settings, then
// pcap_activate) and read without blocking, so that its capture thread can wait in poll() on
// its descriptor and on a stop pipe together.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include <pcap/pcap.h>

namespace lv {

struct CaptureLibrary;

enum class OpenFailure { kNone, kPermission, kOther };

class CaptureHandle {
public:
    // Whole Ethernet frames; a camera's reply is 42 to 60 bytes. On Linux each slot of the
    // capture ring is as large as the snapshot: at 65536 bytes the default 2 MB ring holds 31
    // frames, and a burst of replies from a crowded segment would overflow it.
    static constexpr int kSnapshotLength = 1514;
    // How many frames one Dispatch hands on at most, so that a sender waits for little.
    static constexpr int kDispatchBatch = 64;

    // Null when the adapter cannot be opened; `why` and `failure` tell why.
    static std::unique_ptr<CaptureHandle> Open(const CaptureLibrary& lib, const std::string& device,
                                               OpenFailure& failure, std::string& why);
    ~CaptureHandle();
    CaptureHandle(const CaptureHandle&) = delete;
    CaptureHandle& operator=(const CaptureHandle&) = delete;

    // The descriptor to poll, and how long a poll may wait before Dispatch must look anyway
    // (-1: as long as it likes).
    int fd() const { return m_fd; }
    int pollTimeoutMs() const { return m_pollTimeoutMs; }

    // Sends one frame unchanged; any thread.
    bool Send(std::span<const uint8_t> frame);

    using FrameSink = std::function<void(std::span<const uint8_t> frame)>;
    // Hands the frames waiting now to `sink` without waiting for more; the number handed on,
    // or -1 with `why` set when the capture has failed for good. The capture thread only.
    int Dispatch(const FrameSink& sink, std::string& why);

private:
    CaptureHandle(const CaptureLibrary& lib, pcap_t* pcap, int fd, int pollTimeoutMs);

    const CaptureLibrary& m_lib;
    // libpcap does not let two threads use one handle at once; the capture thread's reads and
    // the UI thread's sends take turns here. A read hands on at most kDispatchBatch frames.
    std::mutex m_pcapMutex;
    pcap_t* const m_pcap;
    const int m_fd;
    const int m_pollTimeoutMs;
};

}  // namespace lv
