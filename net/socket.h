#pragma once
// Thin helpers over TCP and UDP sockets (platform/sockets.h). A socket is a plain descriptor
// (-1 for none), as the connection objects keep it in an atomic. Sends never raise SIGPIPE.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/stoppable_wait.h"

namespace lv {

inline constexpr int kNoSocket = -1;

// Why a connect failed, for the operator's and the command line's reports.
enum class ConnectFailure { kNone, kBadAddress, kRefused, kTimedOut, kUnreachable, kStopped, kOther };
// "refused", "no answer", ... as a report names it.
const char* ConnectFailureText(ConnectFailure failure);

// Connects a new TCP socket to ip:port (dotted IPv4). Gives up after timeoutMs, or as soon as
// keepGoing (if given) turns false. Returns the blocking, connected socket, or -1 with the
// reason in *failure (if given).
int ConnectTcp(const std::string& ip, uint16_t port, int timeoutMs = 3000, const KeepGoing& keepGoing = {},
               ConnectFailure* failure = nullptr);
// Creates a UDP socket bound to the port on all local addresses; -1 when that fails.
int BindUdp(uint16_t port);

bool SetRecvTimeout(int sock, int milliseconds);
// A send call that cannot hand over a byte for this long fails with EAGAIN, instead of waiting
// for the kernel's retransmissions to give up on a peer that vanished (about 15 minutes).
bool SetSendTimeout(int sock, int milliseconds);
// The receive time-out in milliseconds, or -1 when it cannot be read.
int GetRecvTimeout(int sock);

// One send call; returns its result (bytes accepted, or -1).
long SendOnce(int sock, const void* data, size_t size);
// Repeats send calls until everything is accepted; false when a call fails or accepts nothing,
// with the failed call's errno left in place (EAGAIN: the send time-out passed).
bool SendAll(int sock, const void* data, size_t size);
// One receive call; returns bytes received, 0 when the peer closed, -1 on error or time-out.
long RecvOnce(int sock, void* data, size_t size);
// Receives until size bytes arrived; returns the count received (less on close, error, time-out).
size_t RecvAll(int sock, void* data, size_t size);

void CloseSocket(int sock);
// Ends the connection for every thread using the descriptor without freeing the number, so a
// racing user cannot reach another socket that reuses it.
void ShutdownSocket(int sock);

// Last socket error of this thread (errno).
int LastSocketError();

}  // namespace lv
