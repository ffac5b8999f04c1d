#pragma once
// What the camera sends before its media frames, and the header it puts ahead of each frame.

#include <array>
#include <cstdint>
#include <vector>

#include "stream/wire.h"
#include "stream_options.h"

namespace camsim {

std::array<uint8_t, lv::kStreamHelloSize> BuildHello(const StreamOptions& options);

// True when this camera type sends a preamble after the hello and the options keep it.
bool SendsDomePreamble(const StreamOptions& options);
// Two words, the entry count and the entries; empty when the camera sends no preamble.
std::vector<uint8_t> BuildDomePreamble(const StreamOptions& options);

// A media frame header: kind byte (bit 7 on video frames decoding cannot start from), payload
// length, and the frame's capture time in milliseconds since the connection began at offset 8,
// which a camera sends and the client does not use.
std::array<uint8_t, lv::kFrameHeaderSize> BuildMediaHeader(uint8_t kindByte, uint32_t length, uint32_t timeMs);

}  // namespace camsim
