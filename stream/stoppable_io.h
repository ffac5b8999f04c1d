#pragma once
// Socket waits that a connection's thread can be told out of. The stream thread reads with a
// 5 s silence limit and the control worker connects with a time-out, but the operator's
// Disconnect must end both within about a second, so every wait here is cut into short slices
// that look at a keep-going test between them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace lv {

using KeepGoing = std::function<bool()>;

// Where a connection reads its bytes from: a socket, or a script in tests and fuzzing.
class ByteSource {
public:
    static constexpr long kStopped = -2;   // the owner was told to stop while waiting
    static constexpr long kTimedOut = -3;  // nothing arrived within the source's time-out

    virtual ~ByteSource() = default;
    // One receive of at most `size` bytes (size > 0): the count received, 0 when the peer
    // closed, -1 on an error, kTimedOut after the time-out, kStopped when the connection is
    // being stopped. Every failure is <= 0.
    virtual long Receive(uint8_t* data, size_t size) = 0;
};

// Receives until `size` bytes arrived. Returns size, or the failing receive's result (<= 0).
long ReceiveExactly(ByteSource& source, uint8_t* data, size_t size);
// Receives and drops `count` bytes. Returns 1 when all arrived, else the failing result.
long DiscardBytes(ByteSource& source, uint64_t count);

// Reads a connected socket. A receive waits at most `timeoutMs` for the first byte, the
// camera's silence limit; it gives kStopped as soon as keepGoing() turns false.
class SocketSource : public ByteSource {
public:
    SocketSource(int sock, int timeoutMs, KeepGoing keepGoing);
    long Receive(uint8_t* data, size_t size) override;

private:
    int m_sock;
    int m_timeoutMs;
    KeepGoing m_keepGoing;
};

// Connects a new TCP socket to ip:port. Gives up after timeoutMs or when keepGoing() turns
// false. Returns the blocking, connected socket or -1.
int ConnectTcpWhile(const std::string& ip, uint16_t port, int timeoutMs, const KeepGoing& keepGoing);

// Sleeps `ms`, or less when keepGoing() turns false; returns keepGoing().
bool SleepWhile(int ms, const KeepGoing& keepGoing);

}  // namespace lv
