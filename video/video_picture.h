#pragma once
// VideoPicture: one decoded picture, shared by reference between the stream thread that decoded
// it, the display that draws it and whoever saves it. The samples are the decoder's own buffers
// (reference-counted FFmpeg frames): handing a picture on copies nothing, and the decoder takes
// fresh buffers for the pictures that follow while a picture is still held. A picture never
// changes once made, so any thread may read it; the handle itself is a value like a
// shared_ptr (copy it, do not share one handle between threads that assign to it).

#include <cstdint>
#include <memory>

struct AVFrame;

namespace lv {

// How a picture's samples lie in memory. The display draws the first four as they are;
// anything else a decoder may produce is converted to packed YUYV before it is shown.
enum class PictureLayout {
    Yuyv,   // one plane, Y0 U Y1 V: 4:2:2 packed (the snapshot layout; the black picture)
    I420,   // planes Y, U, V; chroma halved across and down
    Nv12,   // planes Y and interleaved UV; chroma halved across and down
    I422,   // planes Y, U, V; chroma halved across
    Other,
};

// No time known; the same value as FFmpeg's AV_NOPTS_VALUE.
inline constexpr int64_t kNoTime = INT64_MIN;

class VideoPicture {
public:
    VideoPicture() = default;

    // Takes the frame's buffers over (the frame is left empty), without copying samples.
    // `decoded` marks a picture that came out of a decoder. Empty for a frame without samples.
    static VideoPicture Adopt(AVFrame* frame, bool decoded = true);
    // A packed YUYV picture with rows of width * 2 bytes and no gap, copied from `yuyv`.
    static VideoPicture CopyYuyv(const uint8_t* yuyv, int width, int height);
    // The black of a connection that has no decoded picture yet. Empty for a size of nothing.
    static VideoPicture BlackYuyv(int width, int height);
    // A new packed picture whose samples `fill` writes (rows of `stride` bytes); empty when
    // `fill` returns false. `from`, when given, lends its receive time and decoded mark.
    template <typename Fill>
    static VideoPicture MakeYuyv(int width, int height, Fill&& fill, const VideoPicture* from = nullptr)
    {
        AVFrame* frame = AllocateYuyv(width, height);
        if (!frame)
            return {};
        uint8_t* samples = nullptr;
        int stride = 0;
        SamplesOf(frame, samples, stride);
        if (!fill(samples, stride)) {
            FreeFrame(frame);
            return {};
        }
        return Wrap(frame, from ? from->decoded() : false, from ? from->receivedNs() : kNoTime);
    }

    explicit operator bool() const { return m_data != nullptr; }
    PictureLayout layout() const;
    int width() const;
    int height() const;
    int planeCount() const;            // 1 for Yuyv, 2 for Nv12, 3 for I420 and I422
    const uint8_t* plane(int index) const;
    int stride(int index) const;       // bytes from one row of the plane to the next
    // Full range (0-255) samples, as the stream says (JPEG range, "J" formats); otherwise the
    // limited range of BT.601 (16-235 luma, 16-240 chroma).
    bool fullRange() const;
    // Out of a decoder, not the black of a connection still waiting for its first picture.
    bool decoded() const;
    // Two handles of one picture share it; no two pictures have the same serial.
    uint64_t serial() const;
    // CLOCK_MONOTONIC nanoseconds of the socket read that completed the picture's frame;
    // kNoTime when not known.
    int64_t receivedNs() const;
    // The FFmpeg frame, for libswscale and the encoders (read only).
    const AVFrame* frame() const;

private:
    struct Data;

    static AVFrame* AllocateYuyv(int width, int height);
    static void SamplesOf(AVFrame* frame, uint8_t*& samples, int& stride);
    static void FreeFrame(AVFrame* frame);
    static VideoPicture Wrap(AVFrame* frame, bool decoded, int64_t receivedNs);

    std::shared_ptr<const Data> m_data;
};

// Chroma plane size of a planar layout for a picture of `width` x `height`.
int ChromaWidth(PictureLayout layout, int width);
int ChromaHeight(PictureLayout layout, int height);

// The layout of an FFmpeg pixel format number.
PictureLayout LayoutOfFormat(int pixelFormat);

}  // namespace lv
