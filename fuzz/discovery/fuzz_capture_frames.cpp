// Frames as an adapter's capture delivers them, as hostile input: the input is cut into frames
// (each preceded by its length byte) and handed to the capture callback in turn, with a search
// now and then. A length byte of 0x80 and above is a well-formed reply instead, whose MAC and
// address are the next bytes (taken from a few, so that cameras repeat), which lets the list
// fill up. The found-camera list must stay within 254 entries, one per MAC.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <span>

#include "base/trace.h"
#include "discovery/camera_search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lv::SetTraceStream(nullptr);
    lv::CIPCameraSearch search(nullptr);
    std::span<const uint8_t> rest(data, size);
    while (!rest.empty()) {
        const size_t length = rest[0];
        rest = rest.subspan(1);
        if (length == 0xFF) {
            search.ClearList();
            continue;
        }
        if (length >= 0x80) {
            const size_t take = std::min<size_t>(length & 0x03, rest.size());
            lv::MacAddress mac{0x00, 0x00, 0x12, 0x34, 0, 0};
            lv::Ipv4Address ip{10, 0, 0, 1};
            for (size_t i = 0; i < take; ++i) {
                mac[4 + i % 2] ^= rest[i];
                ip[3 - i % 4] ^= rest[i];
            }
            search.OnCaptureFrame(0, lv::BuildReply({0x02, 0, 0, 0, 0, 1}, mac, ip));
            rest = rest.subspan(take);
            continue;
        }
        const std::span<const uint8_t> frame = rest.first(std::min(length, rest.size()));
        search.OnCaptureFrame(static_cast<int>(length % 3) - 1, frame);
        rest = rest.subspan(frame.size());
    }
    const auto cameras = search.Cameras();
    std::set<lv::MacAddress> macs;
    for (const auto& c : cameras)
        macs.insert(c.mac);
    if (cameras.size() > 254 || macs.size() != cameras.size())
        std::abort();
    return 0;
}
