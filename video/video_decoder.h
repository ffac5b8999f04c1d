#pragma once
// CVideoDecoder: one compressed frame of the camera's H.264 or MPEG-4 video in, one packed
// picture out (YUYV 4:2:2 unless set_format chose otherwise), written into the caller's buffer.
// The stream connection makes one per connection, for the codec and size of the camera's hello.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "video/picture_size.h"

struct AVBufferRef;
struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace lv {

class CVideoDecoder {
public:
    enum Selector { kMpeg4 = 0, kH264 = 1 };

    CVideoDecoder(int width, int height, int selector);
    ~CVideoDecoder();
    CVideoDecoder(const CVideoDecoder&) = delete;
    CVideoDecoder& operator=(const CVideoDecoder&) = delete;

    // One compressed frame of `size` bytes; writes a picture of the hello's size (width x bytes
    // per pixel per row, no gap) to `output`, whose capacity is `outputCapacity` bytes. 0 when a
    // picture was written, -1 when nothing was written.
    int decode_frame(const uint8_t* data, uint8_t* output, int size, size_t outputCapacity = kPictureBufferSize);
    // Output format by FFmpeg 0.10 pixel-format number (1 = YUYV422, the default).
    void set_format(int format);
    // Bytes per output row; 0 before the first conversion.
    int outputLineSize() const { return m_nOutputLineSize.load(std::memory_order_acquire); }

private:
    friend class CVideoDecoderProbe;   // tests hold the busy guard to check overlapping calls

    int DecodeGuarded(const uint8_t* data, uint8_t* output, int size, size_t outputCapacity);
    bool Feed(const uint8_t* data, int size);
    bool StageInput(const uint8_t* data, int size);
    bool DrainPictures();
    int ConvertPicture(uint8_t* output, size_t outputCapacity);
    bool PrepareScaler(int outputFormat, int dstWidth, int dstHeight);

    // The last picture the decoder produced; converted again when a frame completes none.
    // Stream thread only (inside the busy guard), like every member without a comment below.
    AVFrame* m_pPicture = nullptr;
    // Written by decode_frame on the stream thread, read by anyone through outputLineSize().
    std::atomic<int> m_nOutputLineSize{0};
    SwsContext* m_pScaler = nullptr;
    const AVCodec* m_pCodec = nullptr;
    AVCodecContext* m_pContext = nullptr;
    // Written by set_format, read by decode_frame; an atomic word, no lock.
    std::atomic<int> m_nOutputFormat{1};
    // Set while a decode_frame runs: a second, overlapping call is refused and the destructor
    // waits for it to clear. Written and read by whichever thread calls in; atomic.
    std::atomic<bool> m_bBusy{false};

    AVFrame* m_pReceived = nullptr;    // where avcodec_receive_frame writes before a picture is kept
    AVPacket* m_pPacket = nullptr;     // reused for every frame
    AVBufferRef* m_pInput = nullptr;   // the frame's bytes plus the zero padding the decoder reads past
    bool m_bOpen = false;
    int m_nWidth = 0;                  // the hello's size: every picture is converted into it
    int m_nHeight = 0;
    // What the scaler was made (or failed to be made) for; it is made again when any changes.
    int m_nScalerSrcWidth = 0;
    int m_nScalerSrcHeight = 0;
    int m_nScalerSrcFormat = -1;
    int m_nScalerOutputFormat = -1;
    bool m_bDropTraced = false;        // the "does not fit" trace is written once per episode
    std::vector<uint8_t> m_Staging;    // only for pictures that fill the caller's buffer to its last bytes
};

}  // namespace lv
