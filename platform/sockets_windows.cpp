/*
 * Maps the shared socket calls onto Winsock, keeping SOCKET values in an int and translating each
 * Winsock error into the POSIX errno the callers compare. Every path that makes a socket goes
 * through NewSocket, which first starts Winsock once through StartSockets. Blocking is a
 * per-socket mode here, so OpenTcpSocket sets it after creation, MakeBlockingNoDelay clears it,
 * and Receive imitates MSG_DONTWAIT with a zero-time WSAPoll. The wake pair is a loopback TCP
 * connection, because WSAPoll takes only sockets.
 */
#include "platform/sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cerrno>

namespace lv::platform {

namespace {

// Sign extension turns -1 into all ones, which is INVALID_SOCKET, so a failed int maps back to the
// failed SOCKET.
SOCKET Native(int sock) { return static_cast<SOCKET>(static_cast<intptr_t>(sock)); }

int Ours(SOCKET sock) { return sock == INVALID_SOCKET ? -1 : static_cast<int>(sock); }

// Winsock's error as the POSIX value the callers compare. A send or receive that ran out of its
// SO_SNDTIMEO/SO_RCVTIMEO fails with WSAETIMEDOUT here, with EAGAIN on Linux: the callers take
// EAGAIN for "the time-out passed", so that is what both give.
int Translate(int wsa, bool transfer)
{
    switch (wsa) {
    // transfer tells send and receive apart from connect and the rest: on a non-blocking connect
    // WSAEWOULDBLOCK means pending and becomes EINPROGRESS, on a transfer it becomes EAGAIN.
    case WSAEWOULDBLOCK: return transfer ? EAGAIN : EINPROGRESS;
    case WSAEINPROGRESS: return EINPROGRESS;
    case WSAETIMEDOUT: return transfer ? EAGAIN : ETIMEDOUT;
    case WSAEINTR: return EINTR;
    case WSAECONNREFUSED: return ECONNREFUSED;
    case WSAENETUNREACH: return ENETUNREACH;
    case WSAEHOSTUNREACH:
    // WSAEHOSTDOWN is folded into EHOSTUNREACH, so ClassifyConnectError here needs no EHOSTDOWN
    // case.
    case WSAEHOSTDOWN: return EHOSTUNREACH;
    case WSAENETDOWN: return ENETDOWN;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET: return ECONNRESET;
    case WSAESHUTDOWN: return EPIPE;
    case WSAENOTCONN: return ENOTCONN;
    case WSAENOTSOCK:
    case WSAEBADF: return EBADF;
    case WSAEINVAL: return EINVAL;
    case WSAEADDRINUSE: return EADDRINUSE;
    // Anything unlisted becomes EIO, which ClassifyConnectError reports as kOther.
    default: return EIO;
    }
}

void SetErrno(bool transfer = false) { errno = Translate(::WSAGetLastError(), transfer); }

short ToPoll(short events)
{
    // WSAPoll refuses events it cannot report (POLLHUP, POLLERR are always reported) and has no
    // half-close event: a peer's close shows as POLLHUP, asked for through a read.
    short out = 0;
    if (events & (kPollIn | kPollPeerClosed))
        out |= POLLRDNORM;
    if (events & kPollOut)
        out |= POLLWRNORM;
    return out;
}

short FromPoll(short revents)
{
    short out = 0;
    if (revents & POLLRDNORM)
        out |= kPollIn;
    if (revents & POLLWRNORM)
        out |= kPollOut;
    if (revents & POLLHUP)
        out |= kPollHangUp;
    if (revents & POLLERR)
        out |= kPollError;
    if (revents & POLLNVAL)
        out |= kPollInvalid;
    return out;
}

bool SetTimeout(int sock, int option, int milliseconds)
{
    // Winsock takes the time-out as a DWORD of milliseconds rather than a timeval, so 2500 is
    // passed through as is; 0 means none.
    const DWORD ms = static_cast<DWORD>(milliseconds);
    return ::setsockopt(Native(sock), SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof ms) == 0;
}

void SetNonBlocking(SOCKET sock, bool on)
{
    // FIONBIO sets the mode of the socket as a whole, for every thread that uses it.
    u_long mode = on ? 1 : 0;
    ::ioctlsocket(sock, FIONBIO, &mode);
}

// Not inherited: a child program started meanwhile must not keep a camera's connection open.
SOCKET NewSocket(int type, int protocol)
{
    if (!StartSockets())
        return INVALID_SOCKET;
    const SOCKET s = ::WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        SetErrno();
    return s;
}

}  // namespace

bool StartSockets()
{
    // The lambda runs once, on the first call, and C++ makes that first run thread-safe; a failed
    // WSAStartup stays false for the rest of the process.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

int Poll(PollEntry* entries, size_t count, int timeoutMs)
{
    if (count > kMaxPollEntries) {
        errno = EINVAL;
        return -1;
    }
    std::array<WSAPOLLFD, kMaxPollEntries> fds{};
    for (size_t i = 0; i < count; ++i)
        fds[i] = WSAPOLLFD{Native(entries[i].fd), ToPoll(entries[i].events), 0};
    const int ready = ::WSAPoll(fds.data(), static_cast<ULONG>(count), timeoutMs);
    // WSAPoll does not set errno, so the Winsock error is translated here.
    if (ready < 0)
        SetErrno();
    for (size_t i = 0; i < count; ++i)
        entries[i].revents = ready > 0 ? FromPoll(fds[i].revents) : 0;
    return ready;
}

bool ParseIpv4(const std::string& ip, uint32_t& address)
{
    in_addr in{};
    if (::inet_pton(AF_INET, ip.c_str(), &in) != 1)
        return false;
    address = in.s_addr;
    return true;
}

int OpenTcpSocket()
{
    const SOCKET s = NewSocket(SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET)
        SetNonBlocking(s, true);
    return Ours(s);
}

int OpenUdpSocket() { return Ours(NewSocket(SOCK_DGRAM, IPPROTO_UDP)); }

int StartConnect(int sock, uint32_t address, uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = address;
    // A pending non-blocking connect fails with WSAEWOULDBLOCK, which SetErrno turns into
    // EINPROGRESS, as on POSIX.
    if (::connect(Native(sock), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        return 0;
    SetErrno();
    return -1;
}

bool ReadPendingError(int sock, int& error)
{
    int err = 0;
    int len = sizeof err;
    if (::getsockopt(Native(sock), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0) {
        SetErrno();
        return false;
    }
    // The stored error is a Winsock code and is translated like a call's error; with transfer
    // false, a timed-out connect reads as ETIMEDOUT.
    error = err == 0 ? 0 : Translate(err, false);
    return true;
}

void MakeBlockingNoDelay(int sock)
{
    SetNonBlocking(Native(sock), false);
    BOOL one = TRUE;
    ::setsockopt(Native(sock), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

bool BindAnyAddress(int sock, uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(Native(sock), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        return true;
    SetErrno();
    return false;
}

bool SetRecvTimeoutMs(int sock, int milliseconds) { return SetTimeout(sock, SO_RCVTIMEO, milliseconds); }

bool SetSendTimeoutMs(int sock, int milliseconds) { return SetTimeout(sock, SO_SNDTIMEO, milliseconds); }

int GetRecvTimeoutMs(int sock)
{
    DWORD ms = 0;
    int len = sizeof ms;
    if (::getsockopt(Native(sock), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&ms), &len) != 0)
        return -1;
    return static_cast<int>(ms);
}

long Send(int sock, const void* data, size_t size)
{
    // send takes and returns an int, so the count is capped at INT_MAX and a larger buffer goes
    // out only in part, as the return shows.
    const int n = ::send(Native(sock), static_cast<const char*>(data), static_cast<int>(std::min<size_t>(size, INT_MAX)), 0);
    if (n < 0)
        SetErrno(true);
    return n;
}

long Receive(int sock, void* data, size_t size, bool dontWait)
{
    // Winsock has no per-call non-blocking flag, and the socket's own mode is shared with the
    // other threads that use it: a look first stands in for MSG_DONTWAIT.
    if (dontWait) {
        WSAPOLLFD fd{Native(sock), POLLRDNORM, 0};
        // Anything but exactly one ready entry, an error of WSAPoll included, reads as no data
        // with EAGAIN; a closed peer counts as ready, and recv then returns 0.
        if (::WSAPoll(&fd, 1, 0) != 1) {
            errno = EAGAIN;
            return -1;
        }
    }
    const int n = ::recv(Native(sock), static_cast<char*>(data), static_cast<int>(std::min<size_t>(size, INT_MAX)), 0);
    if (n < 0)
        SetErrno(true);
    return n;
}

int ListenOnLoopback(uint16_t& port)
{
    const SOCKET sock = NewSocket(SOCK_STREAM, IPPROTO_TCP);
    if (sock == INVALID_SOCKET)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port stays 0 in the zeroed address, so bind picks one and getsockname reads it back into
    // addr.
    int len = sizeof addr;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::listen(sock, 8) != 0) {
        // errno is set before closesocket, which could replace the Winsock error.
        SetErrno();
        ::closesocket(sock);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return Ours(sock);
}

int AcceptConnection(int listener)
{
    const SOCKET sock = ::accept(Native(listener), nullptr, nullptr);
    if (sock == INVALID_SOCKET)
        SetErrno();
    return Ours(sock);
}

void CloseSocket(int sock) { ::closesocket(Native(sock)); }

void ShutdownSocket(int sock) { ::shutdown(Native(sock), SD_BOTH); }

ConnectError ClassifyConnectError(int error)
{
    switch (error) {
    case ECONNREFUSED: return ConnectError::kRefused;
    case ETIMEDOUT: return ConnectError::kTimedOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN: return ConnectError::kUnreachable;
    default: return ConnectError::kOther;
    }
}

bool OpenWakePair(int& readEnd, int& writeEnd)
{
    uint16_t port = 0;
    // A listener that lives only long enough to accept this one connection.
    const int listener = ListenOnLoopback(port);
    if (listener < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    SOCKET reader = INVALID_SOCKET;
    // The writer blocks at first, so the connect finishes here before the accept below; the
    // listener's backlog holds the connection in between.
    const SOCKET writer = NewSocket(SOCK_STREAM, IPPROTO_TCP);
    if (writer != INVALID_SOCKET && ::connect(writer, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        reader = Native(AcceptConnection(listener));
    // The listener is closed on success and failure alike; the pair goes on without it.
    CloseSocket(listener);
    if (reader == INVALID_SOCKET) {
        if (writer != INVALID_SOCKET)
            ::closesocket(writer);
        return false;
    }
    // Only the writer turns non-blocking, so Wake cannot stall on a full buffer; the reader stays
    // blocking, and its waits go through Poll.
    SetNonBlocking(writer, true);
    readEnd = Ours(reader);
    writeEnd = Ours(writer);
    return true;
}

void Wake(int writeEnd)
{
    // The result of send is not checked: a full buffer means the reader already has bytes waiting
    // to wake it.
    const char byte = 1;
    ::send(Native(writeEnd), &byte, 1, 0);
}

void CloseWakeEnd(int end) { ::closesocket(Native(end)); }

}  // namespace lv::platform
