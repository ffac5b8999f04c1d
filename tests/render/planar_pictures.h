#pragma once
// Pictures in the decoder's layouts (I420, NV12, 4:2:2 planar), with rows padded as a decoder
// pads them, and the reference conversion every view must match: BT.601, limited range unless the
// picture says full range.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "test_pictures.h"
#include "video/video_picture.h"

namespace lv::test {

struct Chroma {
    uint8_t u, v;
};

using LumaAt = std::function<uint8_t(int x, int y)>;
// The chroma of the picture at luma position x, y; constant over each chroma sample's area.
using ChromaAt = std::function<Chroma(int x, int y)>;

inline int FormatOf(PictureLayout layout, bool fullRange)
{
    switch (layout) {
    case PictureLayout::I420:
        return fullRange ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    case PictureLayout::I422:
        return fullRange ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUV422P;
    case PictureLayout::Nv12:
        return AV_PIX_FMT_NV12;
    default:
        return AV_PIX_FMT_YUYV422;
    }
}

// A decoded-looking picture: rows aligned to 64 bytes, so most sizes carry padding. NV12 says
// its full range through the frame's colour range, the planar layouts through their "J" format.
inline VideoPicture MakePlanar(PictureLayout layout, int width, int height, const LumaAt& luma,
                               const ChromaAt& chroma, bool fullRange = false)
{
    AVFrame* frame = av_frame_alloc();
    frame->format = FormatOf(layout, fullRange);
    frame->width = width;
    frame->height = height;
    if (fullRange)
        frame->color_range = AVCOL_RANGE_JPEG;
    av_frame_get_buffer(frame, 64);
    // Padding that a view must never show.
    for (int plane = 0; plane < 3 && frame->buf[plane]; ++plane)
        std::fill(frame->buf[plane]->data, frame->buf[plane]->data + frame->buf[plane]->size, uint8_t{0xEE});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame->data[0][static_cast<size_t>(y) * frame->linesize[0] + x] = luma(x, y);
    const int cw = ChromaWidth(layout, width);
    const int ch = ChromaHeight(layout, height);
    const int down = ch == height ? 1 : 2;
    for (int cy = 0; cy < ch; ++cy) {
        for (int cx = 0; cx < cw; ++cx) {
            const Chroma c = chroma(cx * 2, cy * down);
            if (layout == PictureLayout::Nv12) {
                uint8_t* uv = frame->data[1] + static_cast<size_t>(cy) * frame->linesize[1] + 2 * cx;
                uv[0] = c.u;
                uv[1] = c.v;
            } else {
                frame->data[1][static_cast<size_t>(cy) * frame->linesize[1] + cx] = c.u;
                frame->data[2][static_cast<size_t>(cy) * frame->linesize[2] + cx] = c.v;
            }
        }
    }
    VideoPicture picture = VideoPicture::Adopt(frame);
    av_frame_free(&frame);
    return picture;
}

inline int Clamp255(double value)
{
    return static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0)));
}

// The reference conversion of one sample triple.
inline Rgb ReferenceRgb(int y, int u, int v, bool fullRange)
{
    const double d = u - 128.0;
    const double e = v - 128.0;
    if (fullRange)
        return {Clamp255(y + 1.402 * e), Clamp255(y - 0.344136 * d - 0.714136 * e), Clamp255(y + 1.772 * d)};
    const double c = (y - 16.0) * 1.164383;
    return {Clamp255(c + 1.596027 * e), Clamp255(c - 0.391762 * d - 0.812968 * e), Clamp255(c + 2.017232 * d)};
}

// A repeatable spread of values, different at every pixel.
inline uint8_t Scatter(int x, int y, int low, int high)
{
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<uint8_t>(low + static_cast<int>(h % static_cast<uint32_t>(high - low + 1)));
}

}  // namespace lv::test
