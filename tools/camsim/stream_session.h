#pragma once
// One client on the stream port: the hello, a dome's preamble, then video and speech frames
// interleaved by their capture times and paced in real time, the picture following the IR-cut
// filter and the lights, and the faults the options ask for.

#include <cstdint>
#include <chrono>
#include <functional>
#include <random>

#include "camera_state.h"
#include "media_video.h"
#include "stream_options.h"

namespace camsim {

class StreamWriter;

// Why a session ended.
enum class SessionEnd { kClientLeft, kAborted, kFaultClosed, kFailed };

class StreamSession {
public:
    // `abort` is asked at least every 100 ms; true ends the session (camera stops or reboots).
    StreamSession(int sock, const StreamOptions& options, const VideoLibrary& video, const CameraState& state,
                  std::function<bool()> abort);
    // Serves the client until it leaves, a fault closes the connection or `abort` says so. The
    // caller closes the socket.
    SessionEnd Run();

    // Before Run: `due` is asked before every frame; true sends half of the frame and closes,
    // as --fault-close-mid-frame does (the faults aimed at a point of a control transfer).
    void DropWhen(std::function<bool()> due) { m_dropDue = std::move(due); }
    // Before Run: `due` is asked before every frame; a length sends nothing for that long.
    void SilenceWhen(std::function<std::chrono::microseconds()> due) { m_silenceDue = std::move(due); }
    // Before Run: told the kind of each fault aimed by --fault-stream-on as it strikes.
    void OnAimedStrike(std::function<void(const char* kind)> told) { m_onAimedStrike = std::move(told); }

    // Before Run: told of every media frame once it has gone out whole: video or speech, a key
    // frame or not, and the time its header carries.
    struct SentFrame {
        bool video = false;
        bool key = false;
        uint32_t timeMs = 0;
    };
    void OnFrameSent(std::function<void(const SentFrame&)> sent) { m_sent = std::move(sent); }

private:
    void SendGarbage(StreamWriter& out, std::chrono::microseconds period);
    bool SendOversized(StreamWriter& out, uint32_t timeMs, std::chrono::microseconds period);

    int m_sock;
    const StreamOptions& m_options;
    const VideoLibrary& m_video;
    const CameraState& m_state;
    std::function<bool()> m_abort;
    std::function<bool()> m_dropDue;
    std::function<std::chrono::microseconds()> m_silenceDue;
    std::function<void(const SentFrame&)> m_sent;
    std::function<void(const char* kind)> m_onAimedStrike;
    std::mt19937 m_random{12345};   // garbage and scrambled payloads, the same on every run
};

}  // namespace camsim
