#pragma once
// The control port's serving loop, with a hook that tells the caller where it listens (tests
// bind port 0 and learn the port here).

#include <atomic>
#include <cstdint>
#include <functional>

#include "camera_state.h"
#include "control_options.h"

namespace camsim {

// Serves one client at a time until `stop` is set. A client that connects while another is
// served replaces it: the client leaves an old control socket open when its stream drops and
// then connects anew, and a camera that kept serving the old one would never answer the new.
// Returns 0, or 1 when the port cannot be listened on.
int ServeControl(const ControlOptions& options, CameraState& state, const std::atomic<bool>& stop,
                 const std::function<void(uint16_t port)>& onListening);

}  // namespace camsim
