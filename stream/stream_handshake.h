#pragma once
// Reading what the camera sends first on the stream connection: the 16-byte hello and, from
// dome cameras, the preamble. Input is hostile: every count is checked, every read bounded by
// the source's time-out.

#include <array>
#include <cstdint>

#include "base/byte_source.h"
#include "stream/wire.h"

namespace lv {

inline constexpr size_t kDomePeekSize = 8;

// Reads the whole hello. Returns kStreamHelloSize, or the failing receive's result (<= 0).
long ReadStreamHello(ByteSource& source, StreamHello& hello);

struct DomePreamble {
    std::array<uint8_t, kDomePeekSize> peek{};   // the first 8 bytes after the hello
    // Some domes of these types send no preamble: their first media frame follows the hello
    // at once, and the second word is that frame's payload length, always above 256.
    bool isFramePrefix = false;
    int32_t entryCount = 0;   // of a real preamble; its entries are read and dropped
};

// Reads a dome camera's preamble, or the start of its first frame. Returns 1, or the failing
// receive's result (<= 0).
long ReadDomePreamble(ByteSource& source, DomePreamble& preamble);

}  // namespace lv
