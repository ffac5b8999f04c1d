// One raw-Ethernet frame as an adapter's capture hands it over, as hostile input: a camera's
// reply or a probe only when it is one, and a reply carries what the frame holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "discovery/frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> frame(data, size);
    const auto reply = lv::ParseReply(frame);
    const bool probe = lv::IsProbe(frame);
    if ((reply || probe) && size < lv::kDiscoveryFrameSize)
        std::abort();
    if (reply && probe)
        std::abort();
    if (reply) {
        // A zero or group MAC is what a cut answer padded with zeros reads as, never a camera.
        if (std::all_of(reply->mac.begin(), reply->mac.end(), [](uint8_t b) { return b == 0; }) ||
            (reply->mac[0] & 0x01) != 0)
            std::abort();
        const auto again = lv::ParseReply(lv::BuildReply({}, reply->mac, reply->ip));
        if (!again || again->mac != reply->mac || again->ip != reply->ip)
            std::abort();
        (void)lv::IpText(reply->ip);
        (void)lv::MacText(reply->mac);
    }
    return 0;
}
