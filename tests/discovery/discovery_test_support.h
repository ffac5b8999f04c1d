#pragma once
// What the discovery tests share: an observer that records what the search reports, frames
// written as hex text, and the replies of simulated cameras.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/trace.h"
#include "discovery/discovery_events.h"
#include "discovery/frames.h"
#include "trace_capture.h"

namespace lv::test {

// "ff ff 09 09 ..." as bytes.
inline std::vector<uint8_t> HexBytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::istringstream in(text);
    std::string pair;
    while (in >> pair)
        bytes.push_back(static_cast<uint8_t>(std::strtoul(pair.c_str(), nullptr, 16)));
    return bytes;
}

// Records every report, from any thread, and lets the test wait for rows.
class RecordingObserver : public DiscoveryObserver {
public:
    void OnCameraFound(const CameraFoundEvent& event) override
    {
        std::lock_guard lock(m_mutex);
        m_rows.push_back(event);
        m_changed.notify_all();
    }
    void OnDiscoveryStarted(DiscoveryStatus status) override
    {
        std::lock_guard lock(m_mutex);
        m_started.push_back(status);
    }
    std::vector<CameraFoundEvent> rows() const
    {
        std::lock_guard lock(m_mutex);
        return m_rows;
    }
    std::vector<DiscoveryStatus> started() const
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    // Waits until at least `count` rows came, or `limitMs` passed; true when they came.
    bool waitForRows(size_t count, int limitMs)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return m_rows.size() >= count; });
    }

private:
    mutable std::mutex m_mutex;   // guards the two lists
    std::condition_variable m_changed;
    std::vector<CameraFoundEvent> m_rows;
    std::vector<DiscoveryStatus> m_started;
};

// The reply a camera with this identity sends to the prober 02-00-00-00-00-01, laid out here
// byte by byte apart from the code's builder: to the prober, from the camera, 09 09, hardware
// 6 / protocol 4, operation 2 low byte first, the camera's MAC at 22 and address at 28, the
// prober again, four zeros.
inline std::array<uint8_t, kDiscoveryFrameSize> ReplyFrom(const MacAddress& mac, const Ipv4Address& ip)
{
    std::array<uint8_t, kDiscoveryFrameSize> f = {0x02, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0x09, 0x09,
                                                  0, 0, 0, 0, 6, 4, 2, 0};
    for (size_t k = 0; k < 6; ++k) {
        f[6 + k] = mac[k];
        f[22 + k] = mac[k];
    }
    for (size_t k = 0; k < 4; ++k)
        f[28 + k] = ip[k];
    f[32] = 0x02;
    f[37] = 0x01;
    return f;
}

// Distinct camera identities: MAC 00-00-12-34-xx-yy and address 10.1.xx.yy for n.
inline MacAddress NthMac(int n)
{
    return {0x00, 0x00, 0x12, 0x34, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
}
inline Ipv4Address NthIp(int n) { return {10, 1, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}; }


}  // namespace lv::test
