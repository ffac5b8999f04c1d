#include "net/socket.h"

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

namespace lv {

const char* ConnectFailureText(ConnectFailure failure)
{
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
    switch (error) {
    case ECONNREFUSED: return ConnectFailure::kRefused;
    case ETIMEDOUT: return ConnectFailure::kTimedOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETDOWN: return ConnectFailure::kUnreachable;
    default: return ConnectFailure::kOther;
    }
}

int MsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

}  // namespace

int ConnectTcp(const std::string& ip, uint16_t port, int timeoutMs, const KeepGoing& keepGoing, ConnectFailure* failure)
{
    ConnectFailure why = ConnectFailure::kNone;
    ConnectFailure& result = failure ? *failure : why;
    result = ConnectFailure::kNone;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) {
        result = ConnectFailure::kBadAddress;
        return kNoSocket;
    }
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (sock < 0) {
        result = ConnectFailure::kOther;
        return kNoSocket;
    }
    bool connected = ::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!connected && errno != EINPROGRESS)
        result = FailureOf(errno);
    else if (!connected) {
        // Waited in slices, so that the owner's stop ends the attempt at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        result = ConnectFailure::kTimedOut;
        for (;;) {
            if (keepGoing && !keepGoing()) {
                result = ConnectFailure::kStopped;
                break;
            }
            const int left = MsLeft(deadline);
            if (left == 0)
                break;
            pollfd pfd{sock, POLLOUT, 0};
            const int ready = ::poll(&pfd, 1, std::min(left, kWaitSliceMs));
            if (ready < 0 && errno != EINTR) {
                result = FailureOf(errno);
                break;
            }
            if (ready <= 0)
                continue;
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
            connected = err == 0;
            result = connected ? ConnectFailure::kNone : FailureOf(err);
            break;
        }
    }
    if (!connected) {
        ::close(sock);
        return kNoSocket;
    }
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) & ~O_NONBLOCK);
    int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return sock;
}

int BindUdp(uint16_t port)
{
    int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return kNoSocket;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(sock);
        return kNoSocket;
    }
    return sock;
}

bool SetRecvTimeout(int sock, int milliseconds)
{
    timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

bool SetSendTimeout(int sock, int milliseconds)
{
    timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

int GetRecvTimeout(int sock)
{
    timeval tv{};
    socklen_t len = sizeof tv;
    if (::getsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, &len) != 0)
        return -1;
    return static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
}

long SendOnce(int sock, const void* data, size_t size)
{
    if (sock < 0)
        return -1;
    for (;;) {
        long n = ::send(sock, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

bool SendAll(int sock, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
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
    for (;;) {
        long n = ::recv(sock, data, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

size_t RecvAll(int sock, void* data, size_t size)
{
    auto* p = static_cast<uint8_t*>(data);
    size_t got = 0;
    while (got < size) {
        long n = RecvOnce(sock, p + got, size - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

void CloseSocket(int sock)
{
    if (sock >= 0)
        ::close(sock);
}

void ShutdownSocket(int sock)
{
    if (sock >= 0)
        ::shutdown(sock, SHUT_RDWR);
}

int LastSocketError() { return errno; }

}  // namespace lv
