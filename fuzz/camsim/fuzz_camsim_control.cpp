// The simulated camera's control port as a hostile client sees it: any byte stream, cut into
// pieces of any size, through the framer and into the camera's handling of every message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "control_framing.h"
#include "control_responder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static camsim::ControlOptions options = [] {
        camsim::ControlOptions o;
        o.dpcScenario = {-1, 1, 3, 6, 7};
        o.rebootDowntimeMs = 0;
        o.presets = {{1, 1, "door", 5}};
        return o;
    }();
    if (size == 0)
        return 0;
    camsim::CameraState state;
    int64_t now = 0;
    camsim::ControlResponder responder(options, state, nullptr, [&now] { return now += 7; });
    camsim::ControlFramer framer;

    // The first byte chooses how the stream is cut into receives.
    const size_t piece = 1 + data[0] % 64;
    std::span<const uint8_t> rest(data + 1, size - 1);
    std::vector<camsim::ReceivedMessage> messages;
    while (!rest.empty()) {
        const size_t n = std::min(piece, rest.size());
        const bool sane = framer.feed(rest.first(n), messages);
        rest = rest.subspan(n);
        if (framer.pending() >= camsim::kMaxControlMessage)
            std::abort();
        for (const auto& m : messages) {
            if (m.header.len != m.payload.size() + 8 || !camsim::PlausibleHeader(m.header))
                std::abort();
            auto action = responder.handle(m);
            if (action.reply && action.reply->empty())
                std::abort();
        }
        messages.clear();
        if (!sane)
            break;
    }
    responder.connectionEnded();
    return 0;
}
