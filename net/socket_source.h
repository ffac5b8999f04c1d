#pragma once
// A connected socket as a ByteSource whose waits the connection's owner can cut short. The
// stream thread reads with a 5 s silence limit, but the operator's Disconnect must end it within
// a fraction of a second, so each receive waits in short slices that look at a keep-going test.

#include "base/byte_source.h"
#include "base/stoppable_wait.h"

namespace lv {

// A receive waits at most `timeoutMs` for the first byte, the camera's silence limit; it gives
// kStopped as soon as keepGoing() turns false.
class SocketSource : public ByteSource {
public:
    SocketSource(int sock, int timeoutMs, KeepGoing keepGoing);
    long Receive(uint8_t* data, size_t size) override;

private:
    int m_sock;
    int m_timeoutMs;
    KeepGoing m_keepGoing;
};

}  // namespace lv
