#pragma once
// What the camera sends on the stream connection (TCP port 9001): the 16-byte hello, for some
// dome cameras a preamble, then media frames each behind a 16-byte header. Shared by the
// client and the simulated camera. All multi-byte fields are little-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lv {

inline constexpr size_t kStreamHelloSize = 16;
inline constexpr size_t kFrameHeaderSize = 16;
inline constexpr size_t kPreambleEntrySize = 26;
inline constexpr size_t kSpeechPayloadSize = 512;      // G.726 codes of one 128 ms block
inline constexpr size_t kRecvBufferSize = 1036800;      // a quarter of a 1080p picture buffer
inline constexpr size_t kMaxFramePayload = kRecvBufferSize - kFrameHeaderSize;

inline constexpr uint16_t kHelloH264Bits = 0x0108;      // both bits set: H.264, else MPEG-4

struct StreamHello {
    std::array<uint8_t, 4> identity{};   // kernel, sensor, camera type, fourth number
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t flags = 0;
    bool isH264() const { return (flags & kHelloH264Bits) == kHelloH264Bits; }
};

StreamHello ParseStreamHello(std::span<const uint8_t, kStreamHelloSize> bytes);
std::array<uint8_t, kStreamHelloSize> BuildStreamHello(const StreamHello& hello);

// Camera types that send a dome preamble after the hello: 3 and 30 to 39.
bool ExpectsDomePreamble(uint8_t typeCode);
// A preamble's second word of at most 256 marks a real preamble; more is a frame's length.
inline constexpr uint32_t kPreambleWordLimit = 256;

enum MediaKind : uint8_t { kMediaVideo = 0, kMediaSpeech = 1 };
inline constexpr uint8_t kNotDecodableBit = 0x80;   // video frames decoding cannot start from

struct FrameHeader {
    uint8_t kindByte = 0;      // bits 0-3 kind, bit 7 "not a start"
    uint32_t length = 0;       // payload bytes after the header
    uint8_t kind() const { return kindByte & 0x0F; }
    bool notDecodable() const { return (kindByte & kNotDecodableBit) != 0; }
};

FrameHeader ParseFrameHeader(std::span<const uint8_t, kFrameHeaderSize> bytes);
std::array<uint8_t, kFrameHeaderSize> BuildFrameHeader(const FrameHeader& header);

}  // namespace lv
