/*
 * Implements the shared socket calls directly on POSIX sockets, where errno already carries the
 * values the header promises. Poll copies the entries into a fixed pollfd array and translates the
 * flags both ways through ToPoll and FromPoll. Send and Receive retry EINTR themselves, while Poll
 * leaves it to the caller. Sockets are close-on-exec from creation, and the wake pair is a
 * non-blocking pipe.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace lv::platform {

namespace {

// Only the three request flags are mapped; poll reports hang-up, error and invalid without being
// asked.
short ToPoll(short events)
{
    short out = 0;
    if (events & kPollIn)
        out |= POLLIN;
    if (events & kPollOut)
        out |= POLLOUT;
    if (events & kPollPeerClosed)
        out |= POLLRDHUP;
    return out;
}

short FromPoll(short revents)
{
    short out = 0;
    if (revents & POLLIN)
        out |= kPollIn;
    if (revents & POLLOUT)
        out |= kPollOut;
    if (revents & POLLRDHUP)
        out |= kPollPeerClosed;
    if (revents & POLLHUP)
        out |= kPollHangUp;
    if (revents & POLLERR)
        out |= kPollError;
    if (revents & POLLNVAL)
        out |= kPollInvalid;
    return out;
}

}  // namespace

bool StartSockets() { return true; }

int Poll(PollEntry* entries, size_t count, int timeoutMs)
{
    // The bound keeps the copy inside the fixed array, so a wait needs no allocation.
    if (count > kMaxPollEntries) {
        errno = EINVAL;
        return -1;
    }
    std::array<pollfd, kMaxPollEntries> fds{};
    for (size_t i = 0; i < count; ++i)
        fds[i] = pollfd{entries[i].fd, ToPoll(entries[i].events), 0};
    const int ready = ::poll(fds.data(), count, timeoutMs);
    for (size_t i = 0; i < count; ++i)
        entries[i].revents = ready > 0 ? FromPoll(fds[i].revents) : 0;
    return ready;
}

bool ParseIpv4(const std::string& ip, uint32_t& address)
{
    in_addr in{};
    if (inet_pton(AF_INET, ip.c_str(), &in) != 1)
        return false;
    address = in.s_addr;
    return true;
}

int OpenTcpSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

int OpenUdpSocket() { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

int StartConnect(int sock, uint32_t address, uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = address;
    // On a non-blocking socket this normally returns -1 with EINPROGRESS; the outcome is read
    // later with ReadPendingError.
    return ::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

bool ReadPendingError(int sock, int& error)
{
    error = 0;
    socklen_t len = sizeof error;
    // error is 0 when the socket holds no fault; reading SO_ERROR also clears it.
    return ::getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &len) == 0;
}

void MakeBlockingNoDelay(int sock)
{
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) & ~O_NONBLOCK);
    int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool BindAnyAddress(int sock, uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    return ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

bool SetRecvTimeoutMs(int sock, int milliseconds)
{
    // 2500 ms gives 2 s and 500000 µs; 0 means no time-out.
    timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

bool SetSendTimeoutMs(int sock, int milliseconds)
{
    timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

int GetRecvTimeoutMs(int sock)
{
    timeval tv{};
    socklen_t len = sizeof tv;
    if (::getsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, &len) != 0)
        return -1;
    // Back to milliseconds: 2 s and 500000 µs give 2500.
    return static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
}

long Send(int sock, const void* data, size_t size)
{
    for (;;) {
        // MSG_NOSIGNAL turns a send to a closed peer into EPIPE instead of SIGPIPE.
        const long n = ::send(sock, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

long Receive(int sock, void* data, size_t size, bool dontWait)
{
    for (;;) {
        // MSG_DONTWAIT applies to this call only and leaves the socket's mode alone for other
        // threads.
        const long n = ::recv(sock, data, size, dontWait ? MSG_DONTWAIT : 0);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

int ListenOnLoopback(uint16_t& port)
{
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays 0 from the zeroed address, so bind picks a free one, which getsockname then
    // reads back into addr.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::listen(sock, 8) != 0) {
        ::close(sock);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return sock;
}

// accept4 sets close-on-exec at once; without SOCK_NONBLOCK the new socket blocks.
int AcceptConnection(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }

void CloseSocket(int sock) { ::close(sock); }

void ShutdownSocket(int sock) { ::shutdown(sock, SHUT_RDWR); }

ConnectError ClassifyConnectError(int error)
{
    switch (error) {
    case ECONNREFUSED: return ConnectError::kRefused;
    case ETIMEDOUT: return ConnectError::kTimedOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETDOWN: return ConnectError::kUnreachable;
    default: return ConnectError::kOther;
    }
}

bool OpenWakePair(int& readEnd, int& writeEnd)
{
    int fds[2];
    // Both ends are non-blocking, so draining the read end never waits and a full pipe cannot
    // stall Wake.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    readEnd = fds[0];
    writeEnd = fds[1];
    return true;
}

void Wake(int writeEnd)
{
    const char byte = 1;
    // Only EINTR is retried; EAGAIN means the pipe is full, so the reader already has bytes to
    // wake it.
    while (::write(writeEnd, &byte, 1) < 0 && errno == EINTR) {
    }
}

void CloseWakeEnd(int end) { ::close(end); }

}  // namespace lv::platform
