/*
 * Packs and unpacks the stream's 16-byte hello and frame header at fixed offsets, so client and
 * simulated camera agree; bytes not named here are ignored when parsing and left zero when
 * building.
 */
#include "stream/wire.h"

#include "control/protocol.h"

namespace lv {

StreamHello ParseStreamHello(std::span<const uint8_t, kStreamHelloSize> bytes)
{
    StreamHello h;
    for (size_t i = 0; i < 4; ++i)
        h.identity[i] = bytes[i];
    h.width = GetU16(bytes.data() + 4);
    h.height = GetU16(bytes.data() + 6);
    // Bytes 8-11 are skipped; flags sit at offset 12, and bytes 14-15 are unused.
    h.flags = GetU16(bytes.data() + 12);
    return h;
}

std::array<uint8_t, kStreamHelloSize> BuildStreamHello(const StreamHello& hello)
{
    std::array<uint8_t, kStreamHelloSize> out{};
    for (size_t i = 0; i < 4; ++i)
        out[i] = hello.identity[i];
    PutU16(out.data() + 4, hello.width);
    PutU16(out.data() + 6, hello.height);
    PutU16(out.data() + 12, hello.flags);
    return out;
}

bool ExpectsDomePreamble(uint8_t typeCode) { return typeCode == 3 || (typeCode >= 30 && typeCode <= 39); }

FrameHeader ParseFrameHeader(std::span<const uint8_t, kFrameHeaderSize> bytes)
{
    // Kind byte at offset 0, length at offset 4; nothing here compares the length with
    // kMaxFramePayload.
    return {bytes[0], GetU32(bytes.data() + 4)};
}

std::array<uint8_t, kFrameHeaderSize> BuildFrameHeader(const FrameHeader& header)
{
    std::array<uint8_t, kFrameHeaderSize> out{};
    out[0] = header.kindByte;
    PutU32(out.data() + 4, header.length);
    return out;
}

}  // namespace lv
