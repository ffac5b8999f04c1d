/*
 * Runs one dead-pixel search exchange on the session's control connection under a ControlHold, so
 * a stop request can end the blocking read.
 */
#include "ops/dpc_search_wait.h"

#include <memory>

#include "device/camera_session.h"

namespace lv {

DpcReading WaitForSearchAnswer(CameraSession& session, DpcSearchPath path, const std::stop_token& stop)
{
    const std::shared_ptr<CIPCameraControl> control = session.control();
    if (!control)
        return DpcReading{QueryFailure::kNotConnected, {}, true};
    CameraSession::ControlHold hold(session);
    // Shutting the socket is what cuts the read short when a stop is requested.
    std::stop_callback wake(stop, [&control] { control->ShutdownSocket(); });
    DpcReading reading = control->ReadDpcInfo(SearchExchange(path, control->timeouts()));
    hold.Release(reading.answered());
    return reading;
}

}  // namespace lv
