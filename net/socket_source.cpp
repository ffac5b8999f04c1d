/*
 * Receives from a connected socket without blocking past a stop or the silence limit. Each call
 * fixes one deadline, checks the keep-going test, then polls in slices no longer than kWaitSliceMs
 * and reads once the socket is readable.
 */
#include "net/socket_source.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/sockets.h"

namespace lv {

SocketSource::SocketSource(int sock, int timeoutMs, KeepGoing keepGoing)
    : m_sock(sock), m_timeoutMs(timeoutMs), m_keepGoing(std::move(keepGoing))
{
}

long SocketSource::Receive(uint8_t* data, size_t size)
{
    using Clock = std::chrono::steady_clock;
    if (m_sock < 0)
        return -1;
    // The deadline is set once per call, so a poll interrupted by EINTR or readiness that yields
    // no data never extends the time-out.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    for (;;) {
        if (!m_keepGoing())
            return kStopped;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return kTimedOut;   // the camera stayed silent for the whole time-out
        platform::PollEntry entry{m_sock, platform::kPollIn};
        // Each poll waits the smaller of the time left and one slice, so a stop is seen within one
        // slice and the last poll ends at the deadline.
        const int ready = platform::Poll(&entry, 1, static_cast<int>(std::min<int64_t>(left, kWaitSliceMs)));
        if (ready < 0 && errno != EINTR)
            return -1;
        if (ready <= 0)
            continue;
        const long n = platform::Receive(m_sock, data, size, true);
        if (n >= 0)
            return n;
        // A readable socket that still reports EAGAIN, EWOULDBLOCK or EINTR goes back to polling
        // instead of failing the receive.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return -1;
    }
}

}  // namespace lv
