/*
 * Wraps FFmpeg frames in shared, unchanging picture records and answers layout questions about
 * them. Adopt moves a decoder frame's buffer references into a fresh AVFrame, and Wrap hands that
 * frame to a shared Data, which frees it when the last handle goes. MakeYuyv builds packed YUYV
 * pictures through AllocateYuyv, SamplesOf and FreeFrame, and CopyYuyv and BlackYuyv build on it.
 * Each Data takes the next serial from one atomic counter. Accessors on an empty handle return 0,
 * null, false, Other or kNoTime without touching a frame.
 */
#include "video/video_picture.h"

#include <atomic>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace lv {

namespace {
// Serials of pictures; any thread makes pictures (the stream thread, tests, the display).
std::atomic<uint64_t> g_nextSerial{1};
}  // namespace

// The layout is worked out once, from the frame's format, when the record is made; the destructor
// frees the frame along with its buffer references.
struct VideoPicture::Data {
    Data(AVFrame* f, bool d, int64_t t) : frame(f), layout(LayoutOfFormat(f->format)), decoded(d), receivedNs(t) {}
    ~Data() { av_frame_free(&frame); }
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    AVFrame* frame;
    const PictureLayout layout;
    const bool decoded;
    const int64_t receivedNs;
    // Relaxed order is enough because only distinct values matter, not their order relative to
    // other memory.
    const uint64_t serial = g_nextSerial.fetch_add(1, std::memory_order_relaxed);
};

PictureLayout LayoutOfFormat(int pixelFormat)
{
    switch (pixelFormat) {
    case AV_PIX_FMT_YUYV422:
        return PictureLayout::Yuyv;
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
        return PictureLayout::I420;
    case AV_PIX_FMT_NV12:
        return PictureLayout::Nv12;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
        return PictureLayout::I422;
    default:
        return PictureLayout::Other;
    }
}

int ChromaWidth(PictureLayout layout, int width)
{
    // Other counts as full-width chroma; every other layout halves and rounds up, so a width of
    // 641 gives 321.
    return layout == PictureLayout::Other ? width : (width + 1) / 2;
}

int ChromaHeight(PictureLayout layout, int height)
{
    // Only I420 and Nv12 halve the height, so 481 rows give 241; I422 keeps all rows.
    return layout == PictureLayout::I420 || layout == PictureLayout::Nv12 ? (height + 1) / 2 : height;
}

VideoPicture VideoPicture::Wrap(AVFrame* frame, bool decoded, int64_t receivedNs)
{
    VideoPicture picture;
    // Until make_shared succeeds, nothing owns the frame, so a throw frees it here before
    // rethrowing; either way Wrap owns the frame from the call on.
    try {
        picture.m_data = std::make_shared<const Data>(frame, decoded, receivedNs);
    } catch (...) {
        av_frame_free(&frame);
        throw;
    }
    return picture;
}

VideoPicture VideoPicture::Adopt(AVFrame* source, bool decoded)
{
    // A refused frame is left untouched and yields an empty handle.
    if (!source || !source->data[0] || source->width <= 0 || source->height <= 0)
        return {};
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return {};
    // The source frame is left empty, so DrainPictures can hand it straight back to
    // avcodec_receive_frame.
    av_frame_move_ref(frame, source);
    // The decoder carries the frame's receive time through as its presentation time.
    return Wrap(frame, decoded, frame->pts);
}

AVFrame* VideoPicture::AllocateYuyv(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    frame->format = AV_PIX_FMT_YUYV422;
    frame->width = width;
    frame->height = height;
    // Rows without a gap, as the stream's pictures have always been laid out.
    if (av_frame_get_buffer(frame, 1) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    return frame;
}

void VideoPicture::SamplesOf(AVFrame* frame, uint8_t*& samples, int& stride)
{
    samples = frame->data[0];
    stride = frame->linesize[0];
}

void VideoPicture::FreeFrame(AVFrame* frame)
{
    av_frame_free(&frame);
}

VideoPicture VideoPicture::CopyYuyv(const uint8_t* yuyv, int width, int height)
{
    if (!yuyv)
        return {};
    // The source rows lie back to back, width * 2 bytes each; the destination rows are stride
    // bytes apart.
    const size_t row = static_cast<size_t>(width) * 2;
    return MakeYuyv(width, height, [&](uint8_t* samples, int stride) {
        for (int y = 0; y < height; ++y)
            std::memcpy(samples + static_cast<size_t>(y) * static_cast<size_t>(stride), yuyv + y * row, row);
        return true;
    });
}

VideoPicture VideoPicture::BlackYuyv(int width, int height)
{
    return MakeYuyv(width, height, [&](uint8_t* samples, int stride) {
        // One row pixel by pixel, the others copied from it.
        const size_t row = static_cast<size_t>(width) * 2;
        // Each two-byte step writes luma 16 and then chroma 128, which alternates between U and V;
        // a width of 4 gives 16 128 16 128 16 128 16 128.
        for (size_t x = 0; x < row; x += 2) {
            samples[x] = 16;
            samples[x + 1] = 128;
        }
        // Row 0 is already filled, so copying starts at row 1.
        for (int y = 1; y < height; ++y)
            std::memcpy(samples + static_cast<size_t>(y) * static_cast<size_t>(stride), samples, row);
        return true;
    });
}

PictureLayout VideoPicture::layout() const { return m_data ? m_data->layout : PictureLayout::Other; }
int VideoPicture::width() const { return m_data ? m_data->frame->width : 0; }
int VideoPicture::height() const { return m_data ? m_data->frame->height : 0; }

int VideoPicture::planeCount() const
{
    switch (layout()) {
    case PictureLayout::Yuyv:
        return 1;
    case PictureLayout::Nv12:
        return 2;
    case PictureLayout::I420:
    case PictureLayout::I422:
        return 3;
    case PictureLayout::Other:
        break;
    }
    return 0;
}

const uint8_t* VideoPicture::plane(int index) const
{
    // The index is bounded by the frame's pointer array, not by planeCount.
    return m_data && index >= 0 && index < AV_NUM_DATA_POINTERS ? m_data->frame->data[index] : nullptr;
}

int VideoPicture::stride(int index) const
{
    return m_data && index >= 0 && index < AV_NUM_DATA_POINTERS ? m_data->frame->linesize[index] : 0;
}

bool VideoPicture::fullRange() const
{
    if (!m_data)
        return false;
    const int format = m_data->frame->format;
    // A J format counts as full range even when color_range does not say so.
    return m_data->frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
           format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
}

bool VideoPicture::decoded() const { return m_data && m_data->decoded; }
uint64_t VideoPicture::serial() const { return m_data ? m_data->serial : 0; }
int64_t VideoPicture::receivedNs() const { return m_data ? m_data->receivedNs : kNoTime; }
const AVFrame* VideoPicture::frame() const { return m_data ? m_data->frame : nullptr; }

}  // namespace lv
