#pragma once
// Where a connection reads its bytes from: a socket, or a script in tests and fuzzing. Parsers
// of the camera's streams read through this, so they can be driven without a network.

#include <cstddef>
#include <cstdint>

namespace lv {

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

}  // namespace lv
