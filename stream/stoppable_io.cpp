/*
 * Blocking socket helpers that a stop request can interrupt. Every wait is cut into slices of at
 * most 50 ms, and the caller's keep-going test is checked between slices, so clearing it ends a
 * receive, connect or sleep within about one slice.
 */
#include "stream/stoppable_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace lv {

namespace {
// How long one wait lasts before the keep-going test is looked at again.
constexpr int kSliceMs = 50;

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}
}  // namespace

// Returns size only when all bytes came. Otherwise it returns the first zero or negative result,
// and the bytes already received stay in data but are not counted.
long ReceiveExactly(ByteSource& source, uint8_t* data, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const long n = source.Receive(data + got, size - got);
        if (n <= 0)
            return n;
        got += static_cast<size_t>(n);
    }
    return static_cast<long>(size);
}

long DiscardBytes(ByteSource& source, uint64_t count)
{
    uint8_t sink[4096];
    while (count > 0) {
        // Reads at most 4096 bytes at a time into a scratch buffer. A count of 0 returns 1 without
        // reading.
        const long n = source.Receive(sink, static_cast<size_t>(std::min<uint64_t>(count, sizeof sink)));
        if (n <= 0)
            return n;
        count -= static_cast<uint64_t>(n);
    }
    return 1;
}

SocketSource::SocketSource(int sock, int timeoutMs, KeepGoing keepGoing)
    : m_sock(sock), m_timeoutMs(timeoutMs), m_keepGoing(std::move(keepGoing))
{
}

long SocketSource::Receive(uint8_t* data, size_t size)
{
    if (m_sock < 0)
        return -1;
    // The deadline starts at each call, so the time-out measures silence within one Receive, not
    // the length of a whole frame.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    for (;;) {
        if (!m_keepGoing())
            return kStopped;
        const int left = MsLeft(deadline);
        if (left == 0)
            return kTimedOut;   // the camera stayed silent for the whole time-out
        pollfd pfd{m_sock, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, std::min(left, kSliceMs));
        if (ready < 0 && errno != EINTR)
            return -1;
        if (ready <= 0)
            continue;
        // MSG_DONTWAIT stops a stale readiness report from blocking, and EAGAIN then loops back to
        // poll. A return of 0 means the peer closed.
        const long n = ::recv(m_sock, data, size, MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return -1;
    }
}

int ConnectTcpWhile(const std::string& ip, uint16_t port, int timeoutMs, const KeepGoing& keepGoing)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1)
        return -1;
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (sock < 0)
        return -1;
    bool connected = ::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!connected && errno == EINPROGRESS) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (keepGoing() && MsLeft(deadline) > 0) {
            pollfd pfd{sock, POLLOUT, 0};
            const int ready = ::poll(&pfd, 1, std::min(MsLeft(deadline), kSliceMs));
            if (ready < 0 && errno != EINTR)
                break;
            if (ready <= 0)
                continue;
            int err = 0;
            socklen_t len = sizeof err;
            // POLLOUT only says the attempt finished; SO_ERROR tells whether it succeeded.
            connected = ::getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
            break;
        }
    }
    if (!connected) {
        ::close(sock);
        return -1;
    }
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) & ~O_NONBLOCK);
    int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return sock;
}

bool SleepWhile(int ms, const KeepGoing& keepGoing)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (keepGoing()) {
        const int left = MsLeft(deadline);
        if (left == 0)
            return true;
        // Sleeps in steps of at most 25 ms. Returns true when the whole time has passed, and false
        // as soon as keepGoing turns false.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kSliceMs / 2)));
    }
    return false;
}

}  // namespace lv
