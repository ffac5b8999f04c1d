// The camera's dead-pixel status (its 32-byte reply to 1:74 and 1:50) as hostile input, cut to
// every length a reply may arrive with: the mode is the first status word as far as it came.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "control/dpc_reply.h"
#include "base/bytes.h"
#include "control/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const lv::DpcInfo whole = lv::ParseDpcInfo(bytes);
    uint8_t mode[4] = {};
    for (size_t i = 0; i < 4 && lv::kControlHeaderSize + i < size; ++i)
        mode[i] = data[lv::kControlHeaderSize + i];
    if (whole.curDpcMode != static_cast<int32_t>(lv::GetU32(mode)))
        std::abort();
    // Bytes past the 32 of the reply are not looked at.
    if (size > lv::kDpcReplySize && !(lv::ParseDpcInfo(bytes.first(lv::kDpcReplySize)) == whole))
        std::abort();
    return 0;
}
