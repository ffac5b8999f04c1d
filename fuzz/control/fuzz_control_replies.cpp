// The short replies of the control connection as hostile input: a control header, and the
// fixed-size replies the client reads field by field (8-byte lens correction, 12-byte head
// version and head upgrade progress), each as far as it arrived; then the same bytes as what a
// camera sends back to the client's real queries (camera_answers.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "control/protocol.h"
#include "control/replies.h"
#include "camera_answers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const auto header = lv::DecodeControlHeader(bytes);
    if (header && size < lv::kControlHeaderSize)
        std::abort();
    for (size_t cut : {size_t{0}, size_t{4}, size_t{8}, size_t{9}, lv::kProgressReplySize, size}) {
        const std::optional<int> percent = lv::HeadUpgradePercent(bytes.first(std::min(cut, size)));
        if (cut <= lv::kControlHeaderSize && percent != 0)
            std::abort();   // nothing of the percentage arrived
        if (percent && (*percent < 0 || *percent > 100))
            std::abort();   // what passes for progress is a percentage
    }
    (void)lv::AddChunkToChecksum(0, bytes);
    lv::fuzz::AskCamera(bytes);
    return 0;
}
