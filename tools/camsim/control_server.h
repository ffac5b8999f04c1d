#pragma once
// The simulated camera's control port (TCP 9000) and its raw-Ethernet discovery responder.

#include <atomic>
#include <memory>

#include "camera_state.h"
#include "cli.h"

namespace camsim {

struct ControlOptions;   // defined in control_options.h

// Registers the control-side options on the command line; the options object must outlive
// parsing.
std::unique_ptr<ControlOptions> RegisterControlOptions(Cli& cli);

// Serves the control port until `stop` is set; returns 0, or non-zero when it cannot listen.
int RunControlServer(const ControlOptions& options, CameraState& state, const std::atomic<bool>& stop);

// Answers discovery probes on the configured interface until `stop` is set; returns at once
// (0) when no interface was named, non-zero when the raw socket cannot be opened.
int RunDiscoveryResponder(const ControlOptions& options, CameraState& state,
                          const std::atomic<bool>& stop);

}  // namespace camsim
