#pragma once
// Compressed video for the stream port. A camera encodes live; encoding 1080p H.264 live on one
// core is too slow, so the simulated camera encodes a loop of frames per picture look ahead of
// time and then plays those loops paced by the frame rate. Every loop has its key frames at the
// same places, so playback can change look at any key frame.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scene_picture.h"
#include "stream_options.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace camsim {

// One access unit: a whole picture's compressed bytes, as one frame of the stream carries it.
// H.264 comes as Annex-B byte stream with the parameter sets ahead of every key frame, MPEG-4
// with the stream headers ahead of every key frame, so decoding can start at any key frame.
struct EncodedFrame {
    std::vector<uint8_t> bytes;
    bool key = false;   // the encoder's key-frame mark
};

struct VideoFormat {
    VideoCodec codec = VideoCodec::kH264;
    int width = 1280;
    int height = 720;
    int fps = 25;
    int gop = 25;
    int crf = 26;
    int bitrateKbps = 0;   // > 0: average bit rate the encoder aims at; 0: constant quality (crf)
};

// libavcodec's libx264 (ultrafast, zero latency, key frames exactly every GOP) or native MPEG-4
// Part 2 encoder, one thread, no B-frames: one picture in, one access unit out.
class VideoEncoder {
public:
    // Nothing and a reason in `error` when the encoder cannot be opened.
    static std::unique_ptr<VideoEncoder> Open(const VideoFormat& format, std::string* error);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // The picture to draw the next frame into.
    PicturePlanes picture();
    // Encodes the picture drawn last; false on an encoder failure.
    bool Encode(EncodedFrame& out);

private:
    VideoEncoder() = default;
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_pts = 0;
};

// The pre-encoded loops, one per distinct look of the four filter/lights states. The loop the
// camera shows first is encoded before Build returns, so the camera can take clients at once;
// the others follow on a thread owned by the library. Until a look's loop is ready the camera
// keeps showing the look it has.
class VideoLibrary {
public:
    // Renders and encodes the loop of `firstState` (see LookState) and starts encoding the
    // others; nothing and a reason in `error` on failure or when `stop` is set meanwhile.
    static std::unique_ptr<VideoLibrary> Build(const StreamOptions& options, int firstState, std::string* error,
                                               const std::atomic<bool>* stop = nullptr);
    // Stops the encoding thread and waits for it (at most one frame's encoding).
    ~VideoLibrary();
    VideoLibrary(const VideoLibrary&) = delete;
    VideoLibrary& operator=(const VideoLibrary&) = delete;

    int loopFrames() const { return m_loopFrames; }
    // True once the loop for a filter/lights state can be played.
    bool ready(int state) const;
    // The state whose loop was encoded first, ready from the start.
    int firstState() const { return m_firstState; }
    // Waits until every loop is ready; false when encoding one of them failed or was stopped.
    bool WaitComplete() const;
    // The frame at `index` (taken modulo the loop) of the loop for a state that is ready.
    const EncodedFrame& frame(int state, int index) const;
    // The first index at or after `index` holding a key frame in every loop, modulo the loop.
    int NextKeyIndex(int index) const;
    // How many different loops there are (looks that coincide share one).
    int distinctLoops() const { return static_cast<int>(m_loops.size()); }

private:
    struct Loop {
        SceneLook look;
        std::vector<EncodedFrame> frames;   // written by the encoding thread before `ready`
        std::atomic<bool> ready{false};     // set once with release order; read by players
    };
    VideoLibrary() = default;
    bool EncodeLoop(Loop& loop, std::string* error, const std::atomic<bool>* stop) const;
    void EncodeRest();

    StreamOptions m_options;   // a copy: the library outlives nothing it points to
    int m_loopFrames = 0;
    int m_firstState = 0;
    std::vector<std::unique_ptr<Loop>> m_loops;
    std::array<int, kLookStates> m_loopOfState{};

    // The encoding thread: m_stopEncoding written by the destructor, read by the thread.
    std::atomic<bool> m_stopEncoding{false};
    mutable std::mutex m_doneMutex;            // guards m_done; m_doneChanged waits on it
    mutable std::condition_variable m_doneChanged;
    bool m_done = false;                       // the thread has finished, well or not
    bool m_failed = false;                     // a loop could not be encoded (guarded as m_done)
    std::thread m_encoder;
};

// Frames in a loop: at least loopSeconds of video, in whole GOPs.
int LoopFrameCount(double loopSeconds, int fps, int gop);

}  // namespace camsim
