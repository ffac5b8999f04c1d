#pragma once
// The camera of the benchmark: a child process on a loopback address that serves one stream
// client at a time with the hello and the pre-encoded frames of a 1080p stream, either paced at
// 25 frames per second or flat out, and notes when the last byte of each frame was written
// (CLOCK_MONOTONIC, which the client side reads too). Being a separate process keeps its CPU
// time and its copy of the frames out of the client's figures.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_clips.h"

namespace lv::bench {

class LoopbackCamera {
public:
    static constexpr size_t kMaxStreams = 4;

    // Forks the camera process, which encodes (or finds) the streams' files in `folder` and
    // cuts them into frames. Call it while the process still runs a single thread: the child
    // goes on with the parent's heap.
    LoopbackCamera(std::string ip, std::filesystem::path folder, std::vector<StreamRecipe> streams, int maxFrames);
    // Ends the camera process and waits for it (SIGKILL after a bound).
    ~LoopbackCamera();
    LoopbackCamera(const LoopbackCamera&) = delete;
    LoopbackCamera& operator=(const LoopbackCamera&) = delete;

    // Waits until the camera listens with all streams loaded; false when it failed.
    bool ready(int timeoutMs);
    uint16_t streamPort() const { return m_port; }
    // Frames of stream `index` that a client is sent.
    int frames(size_t index) const { return index < m_frames.size() ? m_frames[index] : 0; }

    // Has the camera serve the next client with stream `index`: the hello, then every frame,
    // then it holds the connection until the client closes it.
    bool serve(size_t index, bool paced);
    // Waits until that client has gone; returns the frames sent, -1 on time-out.
    int finished(int timeoutMs);
    // CLOCK_MONOTONIC nanoseconds at which the last byte of frame `i` of the last client was
    // written; valid once finished() has returned.
    int64_t sentAtNs(int i) const;

private:
    const std::string m_ip;
    pid_t m_pid = -1;
    int m_commands = -1;   // parent writes commands to the camera
    int m_replies = -1;    // the camera writes its answers
    // Shared with the camera process: written by it while it serves a client, read here only
    // after its "finished" answer has come through m_replies.
    int64_t* m_sentNs = nullptr;
    size_t m_stampCount = 0;
    uint16_t m_port = 0;
    std::vector<int> m_frames;
};

}  // namespace lv::bench
