#include "video/video_decoder.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "base/trace.h"
#include "video/pixel_formats.h"

namespace lv {

namespace {

// The DM355/DM365 encode at most 1920x1080. A stream that claims far more is damaged or hostile
// and would make the decoder allocate hundreds of megabytes per reference picture.
constexpr int64_t kMaxDecodedPixels = 4096LL * 2304;
constexpr int kMaxSide = 8192;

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
    m_pReceived = av_frame_alloc();
    m_pPacket = av_packet_alloc();
    if (!m_pCodec) {
        Trace("codec not found\n");
        return;
    }
    if (!m_pContext || !m_pReceived || !m_pPacket) {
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
    if (!output)
        return -1;
    // A refused frame writes nothing, even though an earlier picture could be converted again.
    if (DecodeGuarded(data, size, kNoTime) != 0)
        return -1;
    return ConvertGuarded(output, outputCapacity);
}

int CVideoDecoder::DecodePicture(const uint8_t* data, int size, int64_t receivedNs)
{
    bool idle = false;
    if (!m_bBusy.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return -1;
    BusyRelease release(m_bBusy);
    return DecodeGuarded(data, size, receivedNs);
}

int CVideoDecoder::ConvertPicture(uint8_t* output, size_t outputCapacity)
{
    bool idle = false;
    if (!m_bBusy.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return -1;
    BusyRelease release(m_bBusy);
    if (!output || !m_current)
        return -1;
    return ConvertGuarded(output, outputCapacity);
}

VideoPicture CVideoDecoder::DisplayPicture()
{
    if (!m_current || m_current.layout() != PictureLayout::Other)
        return m_current;
    if (m_packed && m_nPackedFrom == m_current.serial())
        return m_packed;
    // A layout the display cannot draw (4:4:4, grey, more than 8 bits): packed YUYV of the
    // picture's own size, made once per picture.
    const AVFrame& source = *m_current.frame();
    m_packed = VideoPicture::MakeYuyv(
        source.width, source.height,
        [&](uint8_t* samples, int stride) {
            if (stride != source.width * 2)
                return false;
            return m_displayConverter.Convert(source, kLegacyYuyv422, source.width, source.height, samples,
                                              static_cast<size_t>(stride) * static_cast<size_t>(source.height)) > 0;
        },
        &m_current);
    m_nPackedFrom = m_current.serial();
    return m_packed;
}

void CVideoDecoder::set_format(int format)
{
    Trace("set_format format_t = %d\n", format);
    m_nOutputFormat.store(format, std::memory_order_release);
}

int CVideoDecoder::DecodeGuarded(const uint8_t* data, int size, int64_t receivedNs)
{
    if (!m_bOpen)
        return -1;
    // An empty packet would tell the decoder the stream ended; an empty frame only shows the
    // last picture again.
    if (size > 0) {
        if (!data || !Feed(data, size, receivedNs))
            return -1;
    }
    if (!m_current) {
        Trace("no data!\n");
        return -1;
    }
    return 0;
}

int CVideoDecoder::ConvertGuarded(uint8_t* output, size_t outputCapacity)
{
    const int outputFormat = m_nOutputFormat.load(std::memory_order_acquire);
    const AVFrame& picture = *m_current.frame();
    // Every picture is converted into the size the hello announced, which the snapshot copy was
    // sized for, whatever size the stream itself carries.
    const bool helloSize = m_nWidth > 0 && m_nHeight > 0;
    const int lineSize = m_converter.Convert(picture, outputFormat, helloSize ? m_nWidth : picture.width,
                                             helloSize ? m_nHeight : picture.height, output, outputCapacity);
    if (lineSize < 0)
        return -1;
    m_nOutputLineSize.store(lineSize, std::memory_order_release);
    return 0;
}

bool CVideoDecoder::Feed(const uint8_t* data, int size, int64_t receivedNs)
{
    if (!StageInput(data, size))
        return false;
    // A reference-counted packet lets the decoder keep the bytes without copying them again.
    m_pPacket->buf = av_buffer_ref(m_pInput);
    if (!m_pPacket->buf)
        return false;
    m_pPacket->data = m_pInput->data;
    m_pPacket->size = size;
    // The decoder hands the packet's time on to its picture: the picture's receive time.
    m_pPacket->pts = receivedNs;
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
        // The decoder's buffers, by reference: whoever still holds the previous picture keeps
        // it, and the decoder takes fresh buffers for the next.
        if (VideoPicture picture = VideoPicture::Adopt(m_pReceived))
            m_current = std::move(picture);
        av_frame_unref(m_pReceived);
    }
}

}  // namespace lv
