#pragma once
// What the control connection needs of the camera session it belongs to: whether the stream
// connection is up (the control connection opens only after the stream handshake) and whether
// the camera has a pan/tilt head, and where it reports what the after-connect steps found (head
// version, the camera's dead-pixel state). The session implements it; its calls come on the
// control worker or a query's thread.

#include <string>

#include "control/dpc_query.h"

namespace lv {

class ControlLink {
public:
    virtual ~ControlLink() = default;
    // The stream connection exists and has completed its handshake.
    virtual bool StreamReady() const = 0;
    // The stream handshake reported a camera type with a pan/tilt head.
    virtual bool CameraHasHead() const = 0;
    // The TCP connection has just opened ("Connected").
    virtual void OnControlConnected() = 0;
    // The camera closed the connection during the connect's queries (it refuses clients, or
    // it restarted). The worker tries again a second later.
    virtual void OnControlLost() = 0;
    // A head version reply has been read, "major.minor".
    virtual void OnHeadVersion(const std::string& version) = 0;
    // The dead-pixel state query at the end of a connect is being asked, or has found this.
    virtual void OnDpcQuery(const DpcQueryOutcome& outcome) = 0;
};

}  // namespace lv
