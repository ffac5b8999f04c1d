/*
 * Encodes a picture as PNG. RgbScaler first converts it into an RGB24 frame, FFmpeg's PNG encoder
 * then turns that frame into one packet, and the packet is written to the file. Each FFmpeg object
 * sits in a unique_ptr with a freeing deleter, so every early return releases it.
 */
#include "video/png_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <memory>

#include "video/picture_size.h"
#include "video/rgb_scaler.h"

namespace lv {

namespace {
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FileClose {
    void operator()(FILE* f) const { std::fclose(f); }
};
}  // namespace

std::string WritePngFromYuyv(const std::string& path, const uint8_t* yuyv, int width, int height)
{
    // Odd widths are refused because YUYV stores pixels in pairs that share one U and V sample.
    if (!yuyv || width <= 0 || height <= 0 || width > kMaxPictureWidth || height > kMaxPictureHeight || width % 2)
        return "no picture to save";
    return WritePng(path, VideoPicture::CopyYuyv(yuyv, width, height));
}

std::string WritePng(const std::string& path, const VideoPicture& picture)
{
    if (!picture)
        return "no picture to save";
    const int width = picture.width();
    const int height = picture.height();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec)
        return "this FFmpeg has no PNG encoder";
    std::unique_ptr<AVCodecContext, CodecContextFree> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameFree> rgb(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!context || !rgb || !packet)
        return "out of memory";
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_RGB24;
    context->time_base = AVRational{1, 25};
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return "cannot start the PNG encoder";

    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = width;
    rgb->height = height;
    // With align 0, FFmpeg chooses the row padding, so the scaler writes with the frame's own
    // linesize rather than width * 3.
    if (av_frame_get_buffer(rgb.get(), 0) < 0)
        return "out of memory";
    RgbScaler scaler;
    if (!scaler.Scale(picture, width, height, AV_PIX_FMT_RGB24, rgb->data[0], rgb->linesize[0], SWS_BILINEAR))
        return "cannot convert the picture";

    // Sending null after the one frame switches the encoder to draining, so a single receive call
    // gets that frame's packet.
    if (avcodec_send_frame(context.get(), rgb.get()) < 0 || avcodec_send_frame(context.get(), nullptr) < 0 ||
        avcodec_receive_packet(context.get(), packet.get()) < 0)
        return "the PNG encoder failed";

    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return "cannot write " + path;
    if (std::fwrite(packet->data, 1, static_cast<size_t>(packet->size), file.get()) != static_cast<size_t>(packet->size))
        return "cannot write " + path;
    // The file is released and closed here rather than by the deleter, so a failed flush of
    // buffered bytes is reported.
    if (std::fclose(file.release()) != 0)
        return "cannot write " + path;
    return {};
}

}  // namespace lv
