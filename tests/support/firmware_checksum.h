#pragma once
// The checksum a firmware image's closing message must carry, from the image alone: the sum of
// its little-endian 32-bit words, each chunk of 1016 bytes on its own with its last word padded
// with zeros. Written out here as the protocol states it, apart from the client's code and the
// simulated camera's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lv::test {

inline uint32_t ExpectedChecksum(const std::vector<uint8_t>& image)
{
    uint32_t sum = 0;
    for (size_t chunk = 0; chunk < image.size(); chunk += 1016) {
        const size_t end = std::min(image.size(), chunk + 1016);
        for (size_t at = chunk; at < end; at += 4) {
            uint32_t word = 0;
            for (size_t k = 0; k < 4 && at + k < end; ++k)
                word |= uint32_t{image[at + k]} << (8 * k);
            sum += word;
        }
    }
    return sum;
}

}  // namespace lv::test
