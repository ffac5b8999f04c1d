#pragma once
// The dead-pixel group of the network panel: the camera's state as each connect reads it, and
// the three buttons "Dead Pixel Mode" (1229), "Search for the Dead Pixel" (1175) and "Delete
// the dead Pixel" (1177). UI thread only. A search step that waits for the camera's answer
// (10 s, or up to five minutes) runs as a job: the window stays live, the video keeps playing,
// the panel says a search is running, and Disconnect ends the wait at once.

#include <cstdint>

#include "ops/dpc_procedure.h"
#include "device/session_events.h"

namespace lv {

struct AppContext;

// A dead-pixel state event of the current session.
void ApplyDpcState(AppContext& context, const DpcStateEvent& event);

// The camera type and head flag of session `session`'s last stream handshake. They pick the
// dark-scene row, also when a search's answer arrives while the stream is down and the stream
// connection tells nothing of the camera.
void KeepDpcCamera(AppContext& context, uint64_t session, const CameraIdentity& identity);

// The handlers of the three buttons.
void OnDpcMode(AppContext& context);
void OnDpcSearch(AppContext& context);
void OnDpcDelete(AppContext& context);

}  // namespace lv
