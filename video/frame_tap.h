#pragma once
// The camera's compressed video frames as they arrive, for whoever keeps or measures them (the
// recorder, the statistics line). The stream thread calls a tap for every video frame, before
// decoding it; a tap never makes it wait and keeps nothing of the frame's bytes past the call.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace lv {

struct CompressedFrame {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool keyFrame = false;     // decoding can start here (bit 7 of the frame header is clear)
    int codec = 1;             // CVideoDecoder::Selector: 0 MPEG-4, 1 H.264
    int width = 0;             // the hello's picture size
    int height = 0;
    int64_t receivedNs = 0;    // CLOCK_MONOTONIC of the socket read that completed the frame
};

class FrameTap {
public:
    virtual ~FrameTap() = default;
    virtual void OnVideoFrame(const CompressedFrame& frame) = 0;
};

// Several taps behind one: each frame goes to each, in the order given.
class FrameTapList final : public FrameTap {
public:
    FrameTapList(std::initializer_list<FrameTap*> taps) : m_taps(taps) {}
    void OnVideoFrame(const CompressedFrame& frame) override
    {
        for (FrameTap* tap : m_taps)
            tap->OnVideoFrame(frame);
    }

private:
    const std::vector<FrameTap*> m_taps;
};

// CLOCK_MONOTONIC in nanoseconds (steady_clock is that clock on Linux), the clock of receive times.
inline int64_t MonotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace lv
