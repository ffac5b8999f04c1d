/*
 * Checks a firmware file's size header against the file's real length, and counts the data
 * messages an image needs.
 */
#include "control/firmware_file.h"

#include "base/bytes.h"

namespace lv {

FirmwareLayout CheckFirmwareFile(std::span<const uint8_t> head, uint64_t fileLength)
{
    FirmwareLayout layout;
    if (head.size() < kFirmwareSizesSize || fileLength < kFirmwareSizesSize)
        return layout;
    layout.size1 = GetU32(head.data());
    layout.size2 = GetU32(head.data() + 4);
    // Summed in 64 bits, so two sizes near 2^32 cannot wrap round to match a short file.
    const uint64_t two = uint64_t{kFirmwareSizesSize} + layout.size1 + layout.size2;
    if (two == fileLength) {
        // Sizes that add up but need too many chunks are reported apart from damage.
        const bool fits = layout.size1 <= kFirmwareMaxImage && layout.size2 <= kFirmwareMaxImage;
        layout.check = fits ? FirmwareFileCheck::kTwoImages : FirmwareFileCheck::kTooLarge;
        return layout;
    }
    // Tried only when the two-size sum fails. A match gives kThreeSizes; otherwise the layout
    // stays kDamaged.
    if (head.size() >= kFirmwareThreeSizesSize && fileLength >= kFirmwareThreeSizesSize) {
        const uint64_t three = uint64_t{kFirmwareThreeSizesSize} + layout.size1 + layout.size2 + GetU32(head.data() + 8);
        if (three == fileLength)
            layout.check = FirmwareFileCheck::kThreeSizes;
    }
    return layout;
}

// Rounds up: 1016 bytes give 1 message, 1017 give 2, and 0 give none.
uint64_t FirmwareChunkCount(uint64_t size) { return (size + kFirmwareChunkMax - 1) / kFirmwareChunkMax; }

}  // namespace lv
