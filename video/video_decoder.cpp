#include "video/video_decoder.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "app/base/trace.h"
#include "video/pixel_formats.h"

namespace lv {

namespace {

// The DM355/DM365 encode at most 1920x1080. A stream that claims far more is damaged or hostile
// and would make the decoder allocate hundreds of megabytes per reference picture.
constexpr int64_t kMaxDecodedPixels = 4096LL * 2304;
constexpr int kMaxSide = 8192;

// swscale's SIMD converters store whole blocks of 8 to 32 pixels, so a row whose width is no
// multiple of the block runs up to a few dozen bytes past its end; only behind the last row does
// that leave the picture. Measured at most 28 bytes; allow more for wider vector units.
constexpr size_t kScalerTailSlack = 256;
constexpr int kScalerBlockPixels = 64;

// Destruction polls the busy flag at the stream thread's pace.
constexpr auto kBusyPollInterval = std::chrono::milliseconds(40);

class BusyRelease {
public:
    explicit BusyRelease(std::atomic<bool>& busy) : m_busy(busy) {}
    ~BusyRelease() { m_busy.store(false, std::memory_order_release); }
    BusyRelease(const BusyRelease&) = delete;
    BusyRelease& operator=(const BusyRelease&) = delete;

private:
    std::atomic<bool>& m_busy;
};

}  // namespace

CVideoDecoder::CVideoDecoder(int width, int height, int selector) : m_nWidth(width), m_nHeight(height)
{
    m_pContext = avcodec_alloc_context3(nullptr);
    // The hello's size is only a hint (the stream carries its own); a size the library would
    // refuse must not keep the decoder from opening.
    if (m_pContext && width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
        static_cast<int64_t>(width) * height <= kMaxDecodedPixels) {
        m_pContext->width = width;
        m_pContext->height = height;
    }

    if (selector == kMpeg4) {
        Trace("MPEG\n");
        m_pCodec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    } else if (selector == kH264) {
        Trace("H264\n");
        m_pCodec = avcodec_find_decoder(AV_CODEC_ID_H264);
    }
    m_pPicture = av_frame_alloc();
    m_pReceived = av_frame_alloc();
    m_pPacket = av_packet_alloc();
    if (!m_pCodec) {
        Trace("codec not found\n");
        return;
    }
    if (!m_pContext || !m_pPicture || !m_pReceived || !m_pPacket) {
        Trace("code open error!\n");
        return;
    }

    // Live video: a picture must come out of the call that brought its frame. One thread
    // (frame threads hold pictures back by one frame per thread) and low delay, so that the
    // H.264 decoder never holds pictures back to reorder them. The camera's encoders make no
    // B-frames; a stream with them would show its H.264 pictures in decoding order. The camera
    // sends one whole access unit per frame, so no parser and no truncated-input mode (which
    // later FFmpeg releases dropped) are needed.
    m_pContext->flags |= AV_CODEC_FLAG_LOW_DELAY;
    m_pContext->thread_count = 1;
    m_pContext->max_pixels = kMaxDecodedPixels;
    if (avcodec_open2(m_pContext, m_pCodec, nullptr) < 0) {
        Trace("code open error!\n");
        return;
    }
    m_bOpen = true;
}

CVideoDecoder::~CVideoDecoder()
{
    while (m_bBusy.load(std::memory_order_acquire))
        std::this_thread::sleep_for(kBusyPollInterval);
    sws_freeContext(m_pScaler);
    av_frame_free(&m_pPicture);
    av_frame_free(&m_pReceived);
    av_packet_free(&m_pPacket);
    av_buffer_unref(&m_pInput);
    avcodec_free_context(&m_pContext);
}

int CVideoDecoder::decode_frame(const uint8_t* data, uint8_t* output, int size, size_t outputCapacity)
{
    bool idle = false;
    if (!m_bBusy.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return -1;
    BusyRelease release(m_bBusy);
    return DecodeGuarded(data, output, size, outputCapacity);
}

void CVideoDecoder::set_format(int format)
{
    Trace("set_format format_t = %d\n", format);
    m_nOutputFormat.store(format, std::memory_order_release);
}

int CVideoDecoder::DecodeGuarded(const uint8_t* data, uint8_t* output, int size, size_t outputCapacity)
{
    if (!m_bOpen || !output)
        return -1;
    // An empty packet would tell the decoder the stream ended; an empty frame only shows the
    // last picture again.
    if (size > 0) {
        if (!data || !Feed(data, size))
            return -1;
    }
    if (!m_pPicture->data[0]) {
        Trace("no data!\n");
        return -1;
    }
    return ConvertPicture(output, outputCapacity);
}

bool CVideoDecoder::Feed(const uint8_t* data, int size)
{
    if (!StageInput(data, size))
        return false;
    // A reference-counted packet lets the decoder keep the bytes without copying them again.
    m_pPacket->buf = av_buffer_ref(m_pInput);
    if (!m_pPacket->buf)
        return false;
    m_pPacket->data = m_pInput->data;
    m_pPacket->size = size;
    int rc = avcodec_send_packet(m_pContext, m_pPacket);
    if (rc == AVERROR(EAGAIN)) {
        // Only when pictures were left unread; take them and offer the frame once more.
        if (DrainPictures())
            rc = avcodec_send_packet(m_pContext, m_pPacket);
    }
    av_packet_unref(m_pPacket);
    if (rc < 0)
        return false;
    return DrainPictures();
}

bool CVideoDecoder::StageInput(const uint8_t* data, int size)
{
    const size_t needed = static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE;
    // The buffer grows only for a larger frame, or when the decoder still holds the last one.
    if (!m_pInput || m_pInput->size < needed || !av_buffer_is_writable(m_pInput)) {
        av_buffer_unref(&m_pInput);
        m_pInput = av_buffer_alloc(needed);
        if (!m_pInput)
            return false;
    }
    std::memcpy(m_pInput->data, data, static_cast<size_t>(size));
    std::memset(m_pInput->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return true;
}

bool CVideoDecoder::DrainPictures()
{
    for (;;) {
        const int rc = avcodec_receive_frame(m_pContext, m_pReceived);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return false;
        av_frame_unref(m_pPicture);
        av_frame_move_ref(m_pPicture, m_pReceived);
    }
}

int CVideoDecoder::ConvertPicture(uint8_t* output, size_t outputCapacity)
{
    const int outputFormat = m_nOutputFormat.load(std::memory_order_acquire);
    // Every picture is converted into the size the hello announced, which the renderer's
    // surfaces and the snapshot copy were sized for, whatever size the stream itself carries.
    const int dstWidth = m_nWidth > 0 && m_nHeight > 0 ? m_nWidth : m_pPicture->width;
    const int dstHeight = m_nWidth > 0 && m_nHeight > 0 ? m_nHeight : m_pPicture->height;
    const uint64_t lineSize = static_cast<uint64_t>(dstWidth) * static_cast<uint64_t>(BytesPerPixel(outputFormat));
    if (lineSize * static_cast<uint64_t>(dstHeight) > outputCapacity || lineSize > INT32_MAX) {
        if (!m_bDropTraced)
            Trace("picture %dx%d does not fit the buffer\n", dstWidth, dstHeight);
        m_bDropTraced = true;
        return -1;
    }
    m_bDropTraced = false;
    if (!PrepareScaler(outputFormat, dstWidth, dstHeight))
        return -1;

    // Straight into the caller's buffer, unless the scaler's overrun behind the last row could
    // leave it; then through a staging picture (made once per size) and an exact copy.
    const size_t pictureBytes = static_cast<size_t>(lineSize) * static_cast<size_t>(dstHeight);
    const bool direct = dstWidth % kScalerBlockPixels == 0 || outputCapacity - pictureBytes >= kScalerTailSlack;
    if (!direct && m_Staging.size() < pictureBytes + kScalerTailSlack)
        m_Staging.resize(pictureBytes + kScalerTailSlack);
    uint8_t* dst[4] = {direct ? output : m_Staging.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {static_cast<int>(lineSize), 0, 0, 0};
    sws_scale(m_pScaler, m_pPicture->data, m_pPicture->linesize, 0, m_pPicture->height, dst, dstStride);
    if (!direct)
        std::memcpy(output, m_Staging.data(), pictureBytes);
    m_nOutputLineSize.store(static_cast<int>(lineSize), std::memory_order_release);
    return 0;
}

bool CVideoDecoder::PrepareScaler(int outputFormat, int dstWidth, int dstHeight)
{
    const int srcFormat = m_pPicture->format;
    // Same picture geometry and format as last time: the scaler made then serves, or, when it
    // could not be made, still cannot (and its trace line has been written already).
    if (m_nScalerOutputFormat == outputFormat && m_nScalerSrcWidth == m_pPicture->width &&
        m_nScalerSrcHeight == m_pPicture->height && m_nScalerSrcFormat == srcFormat)
        return m_pScaler != nullptr;

    sws_freeContext(m_pScaler);
    m_nScalerOutputFormat = outputFormat;
    m_nScalerSrcWidth = m_pPicture->width;
    m_nScalerSrcHeight = m_pPicture->height;
    m_nScalerSrcFormat = srcFormat;
    // Fast bilinear although the sizes are normally equal: the conversion is then a plain colour
    // format change, about ten times quicker than the bicubic default at 1080p.
    m_pScaler = sws_getContext(m_pPicture->width, m_pPicture->height,
                               SameLayoutWithoutRangeChange(static_cast<AVPixelFormat>(srcFormat)), dstWidth,
                               dstHeight, OutputFormatFor(outputFormat).pixFmt, SWS_FAST_BILINEAR, nullptr, nullptr,
                               nullptr);
    if (!m_pScaler) {
        Trace("scaler error %dx%d\n", m_pPicture->width, m_pPicture->height);
        return false;
    }
    return true;
}

}  // namespace lv
