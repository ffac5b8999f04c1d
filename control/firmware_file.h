#pragma once
// The camera's firmware image file and the limits of a firmware transfer. The file starts with
// two little-endian 32-bit sizes; the two images follow back to back (the first goes out with
// 1:43, the second with 1:45), and nothing else may follow. Older tools wrote a header of three
// sizes; the camera takes none of those. The file is outside input: every size is checked
// against the file's real length before anything is sent.

#include <cstddef>
#include <cstdint>
#include <span>

#include "control/protocol.h"

namespace lv {

inline constexpr size_t kFirmwareSizesSize = 8;      // size1, size2
inline constexpr size_t kFirmwareThreeSizesSize = 12;

// The sequence number of a data message is 16 bits and 65535 marks the closing message, so an
// image may have at most 65535 data messages (numbers 0 to 65534).
inline constexpr uint64_t kFirmwareMaxChunks = kFirmwareCloseParam;
inline constexpr uint64_t kFirmwareMaxImage = kFirmwareMaxChunks * kFirmwareChunkMax;

enum class FirmwareFileCheck {
    kTwoImages,    // length is 8 + size1 + size2: send it
    kThreeSizes,   // length is 12 + three sizes: an old layout, refused without a message
    kDamaged,      // neither
    kTooLarge,     // the sizes fit, but an image needs more data messages than there are numbers
};

struct FirmwareLayout {
    FirmwareFileCheck check = FirmwareFileCheck::kDamaged;
    uint32_t size1 = 0;
    uint32_t size2 = 0;
};

// `head` holds the file's first bytes (up to 12; fewer when the file is shorter), `fileLength`
// its length. The sums are taken without wrapping, so sizes that only add up modulo 2^32 are
// damaged.
FirmwareLayout CheckFirmwareFile(std::span<const uint8_t> head, uint64_t fileLength);

// Data messages an image of `size` bytes goes out in: 1016 bytes each but the last.
uint64_t FirmwareChunkCount(uint64_t size);

}  // namespace lv
