/*
 * Turns a dead-pixel status reply into its mode and the 20 bytes after it. Whatever did not arrive
 * stays zero.
 */
#include "control/dpc_reply.h"

#include <algorithm>

#include "control/protocol.h"

namespace lv {

DpcInfo ParseDpcInfo(std::span<const uint8_t> reply)
{
    std::array<uint8_t, kDpcInfoSize> body{};
    if (reply.size() > kControlHeaderSize) {
        // Clamped to the 32-byte reply: a 20-byte reply copies 12 body bytes, and a 40-byte one
        // copies 24.
        const size_t n = std::min(reply.size(), kDpcReplySize) - kControlHeaderSize;
        std::copy_n(reply.begin() + kControlHeaderSize, n, body.begin());
    }
    DpcInfo info;
    info.curDpcMode = static_cast<int32_t>(GetU32(body.data()));
    std::copy(body.begin() + 4, body.end(), info.rest.begin());
    return info;
}

}  // namespace lv
