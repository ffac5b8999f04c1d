#pragma once
// The camera's own reckoning of a firmware image's checksum, kept apart from the client's: a
// wrong sum on either side shows as a mismatch instead of agreeing with itself. Each data
// message's bytes are read as little-endian 32-bit words, the last word of a message filled up
// with zeros, and the words added with wrap-around.

#include <cstdint>
#include <span>

namespace camsim {

uint32_t AddToImageSum(uint32_t sum, std::span<const uint8_t> chunk);

}  // namespace camsim
