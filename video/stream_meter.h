#pragma once
// The camera's stream as the statistics line shows it: frames per second and bit rate over the
// last seconds, the codec and the picture size of the hello. Fed by the stream thread through
// the frame tap, read by the UI thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "video/frame_tap.h"

namespace lv {

struct StreamFigures {
    double framesPerSecond = 0;
    double bitsPerSecond = 0;
    int codec = -1;      // CVideoDecoder::Selector of the last frame, -1 before any
    int width = 0;
    int height = 0;
    int64_t lastFrameNs = 0;   // receive time of the last frame, 0 before any
};

class StreamMeter final : public FrameTap {
public:
    // Stream thread.
    void OnVideoFrame(const CompressedFrame& frame) override;
    // Any thread: the figures over the `windowNs` before `nowNs`.
    StreamFigures Over(int64_t nowNs, int64_t windowNs) const;

private:
    struct Entry {
        int64_t receivedNs = 0;
        size_t bytes = 0;
    };
    mutable std::mutex m_mutex;   // guards everything below
    // The last frames, oldest overwritten: ten seconds of 25 fps and more.
    std::array<Entry, 512> m_entries{};
    size_t m_next = 0;
    size_t m_count = 0;
    int m_codec = -1;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace lv
