#pragma once
// What the control connection's dead-pixel exchanges bring back. The camera answers the state
// query (1:74), and some search steps (1:50), with its 32-byte status; a camera that does not
// know the query never answers it.

#include <cstdint>
#include <optional>

#include "control/dpc_reply.h"
#include "control/query_failure.h"

namespace lv {

// One dead-pixel exchange: the command sent, the reply read.
struct DpcReading {
    // Why the whole reply did not come back; none when it did.
    std::optional<QueryFailure> failure;
    // The status as far as it arrived: a reply cut short still gives what came of it, and one
    // that brought nothing reads as mode 0.
    DpcInfo info;
    // The receive time-out in force before the exchange was put back; only reported with a
    // whole reply.
    bool timeoutRestored = true;

    bool answered() const { return !failure.has_value(); }
};

// The state query that ends every connect: first that it is being asked, then what came of it.
struct DpcQueryOutcome {
    enum class Stage {
        kAsking,     // 1:74 is about to go out
        kNotSent,    // 1:74 could not be sent; the socket has been shut, nothing else changes
        kNoAnswer,   // no whole reply within the time-out: the camera does not know the query
        kAnswered,   // `info` is where the camera stands
    };
    Stage stage = Stage::kAsking;
    DpcInfo info;    // kAnswered; for kNoAnswer what arrived of a reply cut short
};

}  // namespace lv
