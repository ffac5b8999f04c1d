// A firmware image file's header as hostile input: its sizes checked against file lengths
// around what they claim, and the length the input itself has. A file that does not add up
// must never be sent.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <span>

#include "control/firmware_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const auto head = bytes.first(std::min<size_t>(size, lv::kFirmwareThreeSizesSize));
    const lv::FirmwareLayout layout = lv::CheckFirmwareFile(head, size);
    const uint64_t claimed = uint64_t{8} + layout.size1 + layout.size2;
    for (uint64_t length : {claimed - 1, claimed, claimed + 1, claimed + 4, uint64_t{size}, ~uint64_t{0}}) {
        const lv::FirmwareLayout l = lv::CheckFirmwareFile(head, length);
        if (l.check == lv::FirmwareFileCheck::kTwoImages &&
            (uint64_t{8} + l.size1 + l.size2 != length || l.size1 > lv::kFirmwareMaxImage ||
             l.size2 > lv::kFirmwareMaxImage || lv::FirmwareChunkCount(l.size1) > lv::kFirmwareMaxChunks ||
             lv::FirmwareChunkCount(l.size2) > lv::kFirmwareMaxChunks))
            __builtin_trap();
    }
    return 0;
}
