#pragma once
// Cuts the stream connection's bytes into media frames in place, in the one receive buffer of
// the connection: no allocation and no copy per frame. Bytes are received behind the ones held;
// complete frames are handed out where they lie; the held rest moves to the front of the buffer
// only when the frame it begins would not fit behind it, or the room behind gets short.
//
// Used by the stream thread alone.

#include <cstddef>
#include <cstdint>
#include <span>

#include "stream/wire.h"

namespace lv {

struct CutFrame {
    FrameHeader header;
    const uint8_t* payload = nullptr;   // valid until the next Room()
    const uint8_t* start = nullptr;     // the header's first byte
};

class FrameCutter {
public:
    enum class Result {
        kFrame,      // a whole frame was cut
        kNeedMore,   // the frame at the front is not complete yet
        kOversize,   // the frame at the front can never fit the buffer
    };

    // `buffer` of `capacity` bytes (more than one header) stays owned by the caller.
    FrameCutter(uint8_t* buffer, size_t capacity);

    // Forgets every held byte.
    void Reset() { m_head = m_fill = 0; }
    // Takes the first `count` bytes of the buffer as already received (a handshake that read
    // into the buffer itself).
    void Preload(size_t count);

    // Where the next receive goes; never empty while the front frame is not complete.
    std::span<uint8_t> Room();
    // Counts `count` bytes received into Room() as held.
    void Commit(size_t count);

    // Cuts the frame at the front. A frame is cut only when more than the 16 header bytes are
    // held, so a header with a zero length waits for the next byte, as the camera expects.
    Result Next(CutFrame& frame);

    size_t held() const { return m_fill - m_head; }
    size_t capacity() const { return m_capacity; }
    // The largest payload a frame may announce.
    size_t maxPayload() const { return m_capacity - kFrameHeaderSize; }
    // Where the held bytes start, for tests.
    size_t headOffset() const { return m_head; }

private:
    // Bytes from the front of the held ones that the front frame needs before it can be cut.
    size_t FrontNeed() const;

    uint8_t* m_buf;
    size_t m_capacity;
    size_t m_head = 0;   // first held byte
    size_t m_fill = 0;   // one past the last held byte
};

}  // namespace lv
