#pragma once
// The simulated camera's stream port (TCP 9001): one client at a time, a new one accepted when
// the old one leaves; while the camera reboots it drops its client and closes new ones at once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "camera_state.h"
#include "json_log.h"
#include "media_video.h"
#include "stream_options.h"

namespace camsim {

class StreamServer {
public:
    StreamServer(const StreamOptions& options, const VideoLibrary& video, CameraState& state);
    ~StreamServer();
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    // Binds the port; false and a reason in `error` when it cannot. A refusing camera binds but
    // does not listen yet, so connecting is refused while the port stays its own.
    bool Bind(std::string* error);
    // The bound port (the chosen one when the options asked for 0).
    uint16_t port() const { return m_port; }

    // Serves clients until `stop` is set.
    void Run(const std::atomic<bool>& stop);

    // Clients served so far, for tests.
    int clientsServed() const { return m_served.load(); }

private:
    bool StartListening();
    // Whether a drop aimed at a firmware chunk count is due now; counts it as done when it is.
    bool ChunkDropDue();
    // How long the stream must fall silent now for a silence aimed at a chunk count (zero:
    // none is due); counts it as done when one is.
    std::chrono::microseconds ChunkSilenceDue();

    const StreamOptions& m_options;
    const VideoLibrary& m_video;
    CameraState& m_state;
    int m_listen = -1;       // written by Bind before Run starts, then only by the Run thread
    uint16_t m_port = 0;     // written by Bind before Run starts; read-only afterwards
    // Written by the Run thread, read by any (tests); atomic.
    std::atomic<int> m_served{0};
    size_t m_chunkDropsDone = 0;        // of options.faults.dropAtChunks; the Run thread's
    size_t m_chunkSilencesDone = 0;     // of options.faults.silenceAtChunks; the Run thread's
    std::shared_ptr<JsonLog> m_log;     // opened by Run when the options name a log
};

}  // namespace camsim
