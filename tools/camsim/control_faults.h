#pragma once
// How a reply leaves the control port, with the faults asked for on the command line: withheld,
// delayed, replaced by garbage, cut off halfway, or dripped out in small pieces.

#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

#include "control/protocol.h"
#include "control_options.h"
#include "json_log.h"

namespace camsim {

enum class ReplyOutcome { Sent, Withheld, ConnectionLost };

// Sends one reply to `query` on the socket. ConnectionLost: the send failed or the fault closes
// the connection; the caller closes it.
ReplyOutcome SendReply(int sock, std::vector<uint8_t> reply, const lv::ControlHeader& query,
                       const ControlFaults& faults, const std::atomic<bool>& stop, JsonLog* log,
                       std::mt19937& random);

// Sleeps up to `ms`, waking early when `stop` is set.
void SleepUnlessStopped(int ms, const std::atomic<bool>& stop);

}  // namespace camsim
