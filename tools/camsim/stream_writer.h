#pragma once
// Sending on the stream connection the way a camera and its network do, or misbehave: whole
// writes, small pieces, or a drip of single bytes. The socket is non-blocking so that a client
// that stops reading never keeps the camera from noticing that it should stop.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "stream_options.h"

namespace camsim {

class StreamWriter {
public:
    using Clock = std::chrono::steady_clock;

    // `abort` is asked at least every 100 ms while the writer waits; true ends the connection.
    StreamWriter(int sock, const StreamFaults& faults, std::function<bool()> abort);

    // Sends all bytes; false when the client left, sending failed or `abort` said so.
    bool Write(const uint8_t* data, size_t size);
    // Waits until `deadline`, reading and dropping whatever the client sends; false when the
    // client left or `abort` said so.
    bool WaitUntil(Clock::time_point deadline);

    uint64_t bytesSent() const { return m_sent; }

private:
    bool WaitWritable();
    bool Pause(int microseconds);

    int m_sock;
    const StreamFaults& m_faults;
    std::function<bool()> m_abort;
    uint64_t m_sent = 0;
};

}  // namespace camsim
