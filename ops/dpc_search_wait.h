#pragma once
// The one blocking step of the dead-pixel procedure: a search's 1:50 and the camera's answer,
// up to five minutes. Never on the UI thread: the window runs it as a job, the command-line
// tool in its camera's job.

#include <stop_token>

#include "ops/dpc_procedure.h"

namespace lv {

class CameraSession;

// Sends 1:50 on the session's control connection and reads the answer as `path` wants it.
// Meanwhile the session keeps its control connection through a stream that drops and comes
// back. A stop request (the program or the tool ending) or the session's Stop (Disconnect)
// ends the connection and with it the wait, at once.
DpcReading WaitForSearchAnswer(CameraSession& session, DpcSearchPath path, const std::stop_token& stop);

}  // namespace lv
