#pragma once
// What the stream connection tells the camera session it belongs to, and asks of it. The
// session implements it; every call comes on the stream thread.

#include <string>

#include "stream/camera_identity.h"
#include "stream/wire.h"

namespace lv {

class StreamLink {
public:
    virtual ~StreamLink() = default;
    // The hello has been read: the camera's identity, picture size and codec.
    virtual void OnIdentity(const CameraIdentity& identity, const StreamHello& hello) = 0;
    // The handshake is complete and m_bConnected set: the control connection may open now.
    virtual void OnHandshakeDone() = 0;
    // A connection attempt failed, or an established connection ended; `reason` says why in
    // the words of an error line ("stream port 9001 refused"). The next attempt follows a
    // second later while the connection runs.
    virtual void OnConnectionEnded(bool wasConnected, const std::string& reason) = 0;
    // While the camera works on its dead pixels it may be silent for minutes: a receive time-out
    // then does not end the connection.
    virtual bool KeepSilentConnection() const = 0;
    // A requested snapshot has been copied.
    virtual void OnSnapshot(int width, int height) = 0;
};

}  // namespace lv
