#include "firmware_sum.h"

namespace camsim {

uint32_t AddToImageSum(uint32_t sum, std::span<const uint8_t> chunk)
{
    // Byte by byte: byte k of the chunk is byte k % 4 of its word, so a short last word is
    // zero-filled without a separate path.
    for (size_t k = 0; k < chunk.size(); ++k)
        sum += static_cast<uint32_t>(chunk[k]) << (8 * (k % 4));
    return sum;
}

}  // namespace camsim
