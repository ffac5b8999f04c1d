#pragma once
// Where the next MAC address comes from: the counter of one station's ipcamera.ini, or a
// counter that every station of a line shares in a database. The verb that gives a camera its
// MAC holds one of these; how the counter is kept, locked and saved is the assigner's.

#include <cstdint>
#include <functional>
#include <string>

namespace lv::store {

// Sends the 2:5 of `counter` (00, 00, then the counter from its top byte down) to the camera;
// true when the message went out whole. The protocol has no acknowledgement: that is all a
// station ever knows.
using MacSend = std::function<bool(int32_t counter)>;

struct MacGrant {
    // Nothing was sent and the counter did not move for this camera: why, for the operator
    // ("the store URL cannot be reached (Connection refused)"); the caller says what that
    // meant for the camera.
    std::string refused;
    bool sent = false;       // the send reported the message out whole
    int32_t counter = 0;     // what was sent (or would have been)
    // Sent, but the counter or the store could not note it: why. The address is still never
    // handed out again.
    std::string unsaved;
};

class MacAssigner {
public:
    virtual ~MacAssigner() = default;
    // Takes the next counter, hands it to `send`, and notes the outcome. `address` is the
    // camera's, for the record of who got what.
    virtual MacGrant Assign(const std::string& address, const MacSend& send) = 0;
};

}  // namespace lv::store
