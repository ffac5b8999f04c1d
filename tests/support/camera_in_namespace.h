#pragma once
// A simulated camera's discovery responder inside a test namespace, and the probing end's helper
// that waits for its answer. Link camsim_lib to use it.
#include <fcntl.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "camera_state.h"
#include "control_options.h"
#include "control_server.h"
#include "discovery/frames.h"
#include "discovery_socket.h"

namespace lv::test {

// The responder on a thread inside namespace `ns`, answering on `iface`; stopped and joined by
// the destructor. `answers` > 1 answers each probe as that many cameras, MACs and addresses
// counting up; `faults` are the camera's misbehaviours on demand.
class CameraInNamespace {
public:
    CameraInNamespace(const std::string& ns, const std::string& iface, std::array<uint8_t, 6> mac,
                      std::array<uint8_t, 4> ip, const std::string& logPath = {}, int answers = 1,
                      const camsim::ControlFaults& faults = {})
    {
        m_options.faults = faults;
        m_options.iface = iface;
        m_options.mac = mac;
        m_options.ip = ip;
        m_options.logPath = logPath;
        m_options.discoveryAnswers = answers;
        m_thread = std::thread([this, ns] {
            const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
                m_result = -1;
                return;
            }
            ::close(fd);
            m_result = camsim::RunDiscoveryResponder(m_options, m_state, m_stop);
        });
    }
    ~CameraInNamespace()
    {
        m_stop = true;
        m_thread.join();
    }
    camsim::CameraState& state() { return m_state; }
    int result() const { return m_result; }

private:
    camsim::ControlOptions m_options;   // set before the thread starts, read-only after
    camsim::CameraState m_state;        // identity read by the responder, changed by the test, under identityMutex
    std::atomic<bool> m_stop{false};    // set by the destructor, read by the responder thread
    std::atomic<int> m_result{0};       // written by the responder thread when it ends
    std::thread m_thread;
};

// Sends the frame (again every 250 ms, as a responder may still be starting) and waits for the
// first operation-2 reply; empty when none came within the limit, which is generous: it says
// "an answer comes", not how fast, on however crowded a machine.
inline std::vector<uint8_t> ProbeAndWait(int sock, int ifindex, std::span<const uint8_t> probe,
                                         int timeoutMs = 10000)
{
    uint8_t stale[2048];
    while (::recv(sock, stale, sizeof stale, MSG_DONTWAIT) > 0) {
        // Answers to earlier resends of an earlier probe.
    }
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::milliseconds(timeoutMs);
    auto nextSend = start;
    uint8_t frame[2048];
    while (std::chrono::steady_clock::now() < until) {
        if (std::chrono::steady_clock::now() >= nextSend) {
            camsim::SendDiscoveryFrame(sock, ifindex, probe);
            nextSend += std::chrono::milliseconds(250);
        }
        pollfd pfd{sock, POLLIN, 0};
        if (::poll(&pfd, 1, 50) != 1)
            continue;
        sockaddr_ll from{};
        socklen_t len = sizeof from;
        const long got = ::recvfrom(sock, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // The packet socket also sees what it sent itself.
        if (got > 0 && from.sll_pkttype != PACKET_OUTGOING && ParseReply({frame, static_cast<size_t>(got)}))
            return {frame, frame + got};
    }
    return {};
}

}  // namespace lv::test
