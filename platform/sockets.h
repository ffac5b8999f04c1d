#pragma once
// The socket calls of the connections, in one form on every system. A socket is an int:
// Windows' SOCKET values are kernel handles, which use only 32 bits so that 32- and 64-bit
// programs can share them. A failed call leaves errno with its POSIX value (EAGAIN, EPIPE,
// ECONNRESET, EINPROGRESS, ...) on Windows too, translated from Winsock's. Sends never raise
// SIGPIPE.

#include <cstddef>
#include <cstdint>
#include <string>

namespace lv::platform {

// Winsock's start-up (version 2.2), once per process; nothing to do elsewhere. Every call
// below that makes a socket does it first, so callers need not.
bool StartSockets();

// Readiness a wait asks for and reports. kPeerClosed is the peer's half-close (POLLRDHUP);
// Windows has no such event and reports a closed peer as kHangUp.
inline constexpr short kPollIn = 1;
inline constexpr short kPollOut = 2;
inline constexpr short kPollPeerClosed = 4;
inline constexpr short kPollHangUp = 8;
inline constexpr short kPollError = 16;
inline constexpr short kPollInvalid = 32;

struct PollEntry {
    int fd;
    short events;
    short revents = 0;
};
// poll() / WSAPoll() over at most kMaxPollEntries sockets: the count of those ready, 0 after
// the time-out, -1 on failure (errno; EINTR is the caller's to retry).
inline constexpr size_t kMaxPollEntries = 8;
int Poll(PollEntry* entries, size_t count, int timeoutMs);

// The dotted IPv4 address in network order; false when it is not one.
bool ParseIpv4(const std::string& ip, uint32_t& address);

// A new IPv4 TCP socket that does not block, or a UDP one; neither is inherited by child
// programs. -1 on failure.
int OpenTcpSocket();
int OpenUdpSocket();
// Starts a connect of a non-blocking socket: 0 connected, -1 with errno (EINPROGRESS: pending).
int StartConnect(int sock, uint32_t address, uint16_t port);
// The error a socket holds (a pending connect's outcome, an adapter's fault); false, with
// errno, when it cannot be read.
bool ReadPendingError(int sock, int& error);
// Back to blocking calls, and no Nagle delay for the small control messages.
void MakeBlockingNoDelay(int sock);
bool BindAnyAddress(int sock, uint16_t port);

bool SetRecvTimeoutMs(int sock, int milliseconds);
bool SetSendTimeoutMs(int sock, int milliseconds);
int GetRecvTimeoutMs(int sock);   // -1 when it cannot be read

// One call each, EINTR retried. dontWait: fail with EAGAIN rather than wait for data.
long Send(int sock, const void* data, size_t size);
long Receive(int sock, void* data, size_t size, bool dontWait = false);

// A blocking TCP listener on 127.0.0.1 with a port of the system's choice, written to `port`;
// -1 on failure. For the wake pair and for tests that stand in for a camera.
int ListenOnLoopback(uint16_t& port);
// The next connection of a listener, blocking; -1 on failure.
int AcceptConnection(int listener);

void CloseSocket(int sock);
void ShutdownSocket(int sock);

// What a failed connect's errno means for its report.
enum class ConnectError { kRefused, kTimedOut, kUnreachable, kOther };
ConnectError ClassifyConnectError(int error);

// Two connected ends for waking threads that wait in Poll: a pipe here, a loopback socket pair
// on Windows, whose WSAPoll takes only sockets. The write end does not block.
bool OpenWakePair(int& readEnd, int& writeEnd);
// Writes one byte; when the pair already holds some, a failed write changes nothing.
void Wake(int writeEnd);
void CloseWakeEnd(int end);

}  // namespace lv::platform
