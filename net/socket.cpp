/*
 * Wraps the platform socket layer in descriptor-based helpers that report failure as -1
 * (kNoSocket) or false. ConnectTcp starts a connect, then polls for writability in short slices
 * until the socket connects, the deadline passes or keepGoing turns false, and turns the outcome
 * into a ConnectFailure. The send and receive loops repeat single calls until the whole buffer
 * moves or a call returns nothing. Close and shutdown ignore negative descriptors, so callers may
 * pass kNoSocket freely.
 */
#include "net/socket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/sockets.h"

namespace lv {

const char* ConnectFailureText(ConnectFailure failure)
{
    // A value not listed here, like kOther, falls out of the switch to "failed".
    switch (failure) {
    case ConnectFailure::kNone: return "connected";
    case ConnectFailure::kBadAddress: return "not an IPv4 address";
    case ConnectFailure::kRefused: return "refused";
    case ConnectFailure::kTimedOut: return "no answer";
    case ConnectFailure::kUnreachable: return "unreachable";
    case ConnectFailure::kStopped: return "stopped";
    case ConnectFailure::kOther: break;
    }
    return "failed";
}

namespace {

ConnectFailure FailureOf(int error)
{
    // Any platform error other than refused, timed out or unreachable becomes kOther.
    switch (platform::ClassifyConnectError(error)) {
    case platform::ConnectError::kRefused: return ConnectFailure::kRefused;
    case platform::ConnectError::kTimedOut: return ConnectFailure::kTimedOut;
    case platform::ConnectError::kUnreachable: return ConnectFailure::kUnreachable;
    case platform::ConnectError::kOther: break;
    }
    return ConnectFailure::kOther;
}

int MsLeft(std::chrono::steady_clock::time_point deadline)
{
    // Clamped at zero, so a deadline 250 ms past gives 0, not -250, and the connect loop ends on
    // it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

}  // namespace

int ConnectTcp(const std::string& ip, uint16_t port, int timeoutMs, const KeepGoing& keepGoing, ConnectFailure* failure)
{
    ConnectFailure why = ConnectFailure::kNone;
    // With no caller's pointer the result lands in the local `why`, so the body writes one place
    // either way.
    ConnectFailure& result = failure ? *failure : why;
    result = ConnectFailure::kNone;
    uint32_t address = 0;
    if (!platform::ParseIpv4(ip, address)) {
        result = ConnectFailure::kBadAddress;
        return kNoSocket;
    }
    const int sock = platform::OpenTcpSocket();
    if (sock < 0) {
        result = ConnectFailure::kOther;
        return kNoSocket;
    }
    bool connected = platform::StartConnect(sock, address, port) == 0;
    // errno is read right after StartConnect; EINPROGRESS means the connect goes on in the
    // background and must be waited for.
    if (!connected && errno != EINPROGRESS)
        result = FailureOf(errno);
    else if (!connected) {
        // Waited in slices, so that the owner's stop ends the attempt at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Preset so that running out of time breaks out with the time-out already reported.
        result = ConnectFailure::kTimedOut;
        for (;;) {
            if (keepGoing && !keepGoing()) {
                result = ConnectFailure::kStopped;
                break;
            }
            const int left = MsLeft(deadline);
            if (left == 0)
                break;
            platform::PollEntry entry{sock, platform::kPollOut};
            // Each wait is the shorter of the time left and one slice, so keepGoing is checked at
            // least once per slice.
            const int ready = platform::Poll(&entry, 1, std::min(left, kWaitSliceMs));
            // An interrupted poll counts as nothing ready; the loop rechecks keepGoing and the
            // deadline.
            if (ready < 0 && errno != EINTR) {
                result = FailureOf(errno);
                break;
            }
            if (ready <= 0)
                continue;
            int err = 0;
            // The socket turning writable only means the attempt finished; its pending error tells
            // success from failure.
            if (!platform::ReadPendingError(sock, err))
                err = errno;
            connected = err == 0;
            result = connected ? ConnectFailure::kNone : FailureOf(err);
            break;
        }
    }
    if (!connected) {
        platform::CloseSocket(sock);
        return kNoSocket;
    }
    // Only a connected socket reaches this point.
    platform::MakeBlockingNoDelay(sock);
    return sock;
}

int BindUdp(uint16_t port)
{
    const int sock = platform::OpenUdpSocket();
    if (sock < 0)
        return kNoSocket;
    if (!platform::BindAnyAddress(sock, port)) {
        platform::CloseSocket(sock);
        return kNoSocket;
    }
    return sock;
}

bool SetRecvTimeout(int sock, int milliseconds) { return platform::SetRecvTimeoutMs(sock, milliseconds); }

bool SetSendTimeout(int sock, int milliseconds) { return platform::SetSendTimeoutMs(sock, milliseconds); }

int GetRecvTimeout(int sock) { return platform::GetRecvTimeoutMs(sock); }

long SendOnce(int sock, const void* data, size_t size)
{
    if (sock < 0)
        return -1;
    return platform::Send(sock, data, size);
}

bool SendAll(int sock, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // A call that accepts zero bytes also ends the loop, which could otherwise spin forever.
        long n = SendOnce(sock, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

long RecvOnce(int sock, void* data, size_t size)
{
    if (sock < 0)
        return -1;
    return platform::Receive(sock, data, size);
}

size_t RecvAll(int sock, void* data, size_t size)
{
    auto* p = static_cast<uint8_t*>(data);
    size_t got = 0;
    while (got < size) {
        long n = RecvOnce(sock, p + got, size - got);
        // On close, error or time-out the partial count is returned; callers compare it with size.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

void CloseSocket(int sock)
{
    if (sock >= 0)
        platform::CloseSocket(sock);
}

void ShutdownSocket(int sock)
{
    if (sock >= 0)
        platform::ShutdownSocket(sock);
}

int LastSocketError() { return errno; }

}  // namespace lv
