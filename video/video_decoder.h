#pragma once
// CVideoDecoder: one compressed frame of the camera's H.264 or MPEG-4 video in, one picture out.
// The picture is the decoder's own, by reference (DecodePicture, Picture): the display draws its
// planes as they are. The packed picture of decode_frame (YUYV 4:2:2 unless set_format chose
// otherwise, written into the caller's buffer) is made only when asked for: a snapshot, a still.
// The stream connection makes one per connection, for the codec and size of the camera's hello.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "video/picture_converter.h"
#include "video/picture_size.h"
#include "video/video_picture.h"

struct AVBufferRef;
struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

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
    // The same frame without the packed conversion: 0 when there is a picture to show (this
    // frame's, or the last one when it completed none), -1 when the frame was refused or no
    // picture has come yet. `receivedNs` becomes the picture's receive time.
    int DecodePicture(const uint8_t* data, int size, int64_t receivedNs = kNoTime);
    // The last picture the decoder produced, in the decoder's own layout; empty before the first.
    const VideoPicture& Picture() const { return m_current; }
    // The last picture as the display draws it: the decoder's planes where their layout is one
    // the display takes (all that H.264 and MPEG-4 give), else a packed YUYV copy made once.
    VideoPicture DisplayPicture();
    // The last picture into `output` as decode_frame writes it; 0, or -1 without a picture.
    int ConvertPicture(uint8_t* output, size_t outputCapacity = kPictureBufferSize);
    // Output format by FFmpeg 0.10 pixel-format number (1 = YUYV422, the default).
    void set_format(int format);
    // Bytes per output row; 0 before the first conversion.
    int outputLineSize() const { return m_nOutputLineSize.load(std::memory_order_acquire); }

private:
    friend class CVideoDecoderProbe;   // tests hold the busy guard to check overlapping calls

    int DecodeGuarded(const uint8_t* data, int size, int64_t receivedNs);
    int ConvertGuarded(uint8_t* output, size_t outputCapacity);
    bool Feed(const uint8_t* data, int size, int64_t receivedNs);
    bool StageInput(const uint8_t* data, int size);
    bool DrainPictures();

    // The last picture the decoder produced; shown (and converted) again when a frame completes
    // none. Stream thread only (inside the busy guard), like every member without a comment.
    VideoPicture m_current;
    VideoPicture m_packed;             // m_current as packed YUYV, when its layout needs that
    uint64_t m_nPackedFrom = 0;        // the serial of the picture m_packed was made from
    // Written by decode_frame on the stream thread, read by anyone through outputLineSize().
    std::atomic<int> m_nOutputLineSize{0};
    PictureConverter m_converter;      // the packed output of decode_frame
    PictureConverter m_displayConverter;   // DisplayPicture's YUYV, of the picture's own size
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
    int m_nWidth = 0;                  // the hello's size: every packed picture is converted into it
    int m_nHeight = 0;
};

}  // namespace lv
