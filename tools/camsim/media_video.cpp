/*
 * Encodes the simulated picture ahead of time into looped frame sequences. VideoEncoder wraps one
 * libavcodec encoder and one reusable picture: a caller fills picture(), then Encode returns that
 * picture's access unit. VideoLibrary maps each look state to a loop and shares a loop among
 * states that look alike. Build encodes the first state's loop before it returns and leaves the
 * rest to a background thread. Readers check ready() or WaitComplete() before touching a loop,
 * then index frames by state and position.
 */
#include "media_video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include "stream/wire.h"

namespace camsim {
namespace {

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

std::unique_ptr<VideoEncoder> VideoEncoder::Open(const VideoFormat& format, std::string* error)
{
    const bool h264 = format.codec == VideoCodec::kH264;
    const AVCodec* codec = h264 ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) {
        *error = h264 ? "libavcodec has no libx264 encoder" : "libavcodec has no MPEG-4 encoder";
        return nullptr;
    }
    std::unique_ptr<VideoEncoder> enc(new VideoEncoder);
    enc->m_ctx = avcodec_alloc_context3(codec);
    enc->m_frame = av_frame_alloc();
    enc->m_packet = av_packet_alloc();
    if (!enc->m_ctx || !enc->m_frame || !enc->m_packet) {
        *error = "out of memory";
        return nullptr;
    }
    AVCodecContext* c = enc->m_ctx;
    c->width = format.width;
    c->height = format.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, format.fps};
    c->framerate = AVRational{format.fps, 1};
    c->gop_size = format.gop;
    c->keyint_min = format.gop;
    c->max_b_frames = 0;
    // One core for the whole simulated camera; the loops are encoded once, ahead of time.
    c->thread_count = 1;
    // Without a bit rate, quality is set instead: crf for H.264, a fixed quantiser for MPEG-4.
    if (format.bitrateKbps > 0) {
        // A camera's encoder holds its average bit rate within a one-second buffer and lets a
        // key frame's second run up to twice that.
        c->bit_rate = int64_t{format.bitrateKbps} * 1000;
        c->rc_max_rate = 2 * c->bit_rate;
        // The buffer size is an int, so the bit rate is capped at INT32_MAX before the cast.
        c->rc_buffer_size = static_cast<int>(std::min<int64_t>(c->bit_rate, INT32_MAX));
    }
    if (h264) {
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c->priv_data, "tune", "zerolatency", 0);
        if (format.bitrateKbps <= 0)
            av_opt_set_double(c->priv_data, "crf", format.crf, 0);
        // Key frames exactly every GOP and nowhere else, so all loops can be switched between
        // at the same places.
        av_opt_set(c->priv_data, "x264-params", "scenecut=0:open-gop=0", 0);
    } else if (format.bitrateKbps <= 0) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        // crf maps onto MPEG-4's quantiser range 2..31: crf 23 gives 4, and crf 200 gives 40,
        // clamped to 31.
        c->global_quality = FF_QP2LAMBDA * std::clamp(format.crf / 5, 2, 31);
    }
    if (int rc = avcodec_open2(c, codec, nullptr); rc < 0) {
        *error = std::string("cannot open the video encoder: ") + AvError(rc);
        return nullptr;
    }
    enc->m_frame->format = c->pix_fmt;
    enc->m_frame->width = c->width;
    enc->m_frame->height = c->height;
    if (int rc = av_frame_get_buffer(enc->m_frame, 0); rc < 0) {
        *error = std::string("cannot allocate a picture: ") + AvError(rc);
        return nullptr;
    }
    return enc;
}

VideoEncoder::~VideoEncoder()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_ctx);
}

PicturePlanes VideoEncoder::picture()
{
    // The encoder may still hold the previous picture as a reference.
    av_frame_make_writable(m_frame);
    PicturePlanes p;
    p.y = m_frame->data[0];
    p.yStride = m_frame->linesize[0];
    p.u = m_frame->data[1];
    p.uStride = m_frame->linesize[1];
    p.v = m_frame->data[2];
    p.vStride = m_frame->linesize[2];
    p.width = m_frame->width;
    p.height = m_frame->height;
    return p;
}

bool VideoEncoder::Encode(EncodedFrame& out)
{
    // Presentation stamps count frames, one tick each in the 1/fps time base.
    m_frame->pts = m_pts++;
    if (avcodec_send_frame(m_ctx, m_frame) < 0)
        return false;
    // Without B-frames and look-ahead both encoders return each picture's access unit at once.
    if (avcodec_receive_packet(m_ctx, m_packet) < 0)
        return false;
    out.bytes.assign(m_packet->data, m_packet->data + m_packet->size);
    // The key flag comes from the packet; EncodeLoop checks it against the GOP.
    out.key = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(m_packet);
    return true;
}

int LoopFrameCount(double loopSeconds, int fps, int gop)
{
    // Frames needed to cover the loop, rounded up to whole GOPs: 2.5 s at 25 fps wants 63, and GOP
    // 25 makes it 75. The 1e-9 keeps an exact product such as 2·25 = 50 from rounding up to 51
    // through floating error.
    const int wanted = std::max(1, static_cast<int>(std::ceil(loopSeconds * fps - 1e-9)));
    return ((wanted + gop - 1) / gop) * gop;
}

std::unique_ptr<VideoLibrary> VideoLibrary::Build(const StreamOptions& o, int firstState, std::string* error,
                                                   const std::atomic<bool>* stop)
{
    // libx264 reports its statistics through libavcodec's log; the camera keeps quiet.
    av_log_set_level(AV_LOG_ERROR);
    std::unique_ptr<VideoLibrary> lib(new VideoLibrary);
    lib->m_options = o;
    lib->m_loopFrames = LoopFrameCount(o.loopSeconds, o.fps, o.gop);
    lib->m_firstState = firstState % kLookStates;

    for (int state = 0; state < kLookStates; ++state) {
        const SceneLook look = LookFor(o.reaction, IrCutOfState(state), LightOffOfState(state));
        size_t found = 0;
        // Looks for a loop already made for an equal look; states with matching looks share it, so
        // m_loops can hold fewer loops than there are states.
        while (found < lib->m_loops.size() && !(lib->m_loops[found]->look == look))
            ++found;
        if (found == lib->m_loops.size()) {
            lib->m_loops.push_back(std::make_unique<Loop>());
            lib->m_loops.back()->look = look;
        }
        lib->m_loopOfState[state] = static_cast<int>(found);
    }

    Loop& first = *lib->m_loops[lib->m_loopOfState[static_cast<size_t>(lib->m_firstState)]];
    // The first state's loop is encoded on the calling thread, so the library can serve that state
    // as soon as Build returns; a set stop flag ends this with "stopped".
    if (!lib->EncodeLoop(first, error, stop))
        return nullptr;
    // The thread keeps a raw pointer; the destructor sets m_stopEncoding and joins it before the
    // library goes away.
    lib->m_encoder = std::thread([raw = lib.get()] { raw->EncodeRest(); });
    return lib;
}

VideoLibrary::~VideoLibrary()
{
    m_stopEncoding = true;
    if (m_encoder.joinable())
        m_encoder.join();
}

bool VideoLibrary::EncodeLoop(Loop& loop, std::string* error, const std::atomic<bool>* stop) const
{
    const StreamOptions& o = m_options;
    auto enc = VideoEncoder::Open({o.codec, o.width, o.height, o.fps, o.gop, o.crf, o.EffectiveBitrateKbps()}, error);
    if (!enc)
        return false;
    // Frames are filled while ready is false; a reader that checks ready() with acquire sees them
    // only after the release store at the end.
    loop.frames.resize(static_cast<size_t>(m_loopFrames));
    for (int i = 0; i < m_loopFrames; ++i) {
        if (stop && stop->load()) {
            *error = "stopped";
            return false;
        }
        EncodedFrame& f = loop.frames[static_cast<size_t>(i)];
        RenderScene(enc->picture(), i, m_loopFrames, loop.look, o.sensorNoise);
        if (!enc->Encode(f)) {
            *error = "the video encoder failed";
            return false;
        }
        if (f.bytes.size() > lv::kMaxFramePayload) {
            *error = "an encoded frame is larger than a client's receive buffer; raise --crf";
            return false;
        }
        // Frames 0, gop, 2·gop, ... must be key frames and no others.
        if (f.key != (i % o.gop == 0)) {
            *error = "the encoder put key frames elsewhere than every GOP";
            return false;
        }
    }
    loop.ready.store(true, std::memory_order_release);
    return true;
}

void VideoLibrary::EncodeRest()
{
    bool failed = false;
    for (auto& loop : m_loops) {
        if (loop->ready.load(std::memory_order_acquire))
            continue;
        std::string error;
        if (!EncodeLoop(*loop, &error, &m_stopEncoding)) {
            // A failure caused by stopping is not printed, but it still marks the library failed
            // for WaitComplete.
            if (!m_stopEncoding.load())
                std::fprintf(stderr, "camsim: %s\n", error.c_str());
            failed = true;
            break;
        }
    }
    // m_done and m_failed are set under the mutex, so WaitComplete's predicate sees both together.
    std::lock_guard lock(m_doneMutex);
    m_done = true;
    m_failed = failed;
    m_doneChanged.notify_all();
}

bool VideoLibrary::ready(int state) const
{
    return m_loops[static_cast<size_t>(m_loopOfState[static_cast<size_t>(state) % kLookStates])]->ready.load(
        std::memory_order_acquire);
}

bool VideoLibrary::WaitComplete() const
{
    std::unique_lock lock(m_doneMutex);
    m_doneChanged.wait(lock, [this] { return m_done; });
    return !m_failed;
}

const EncodedFrame& VideoLibrary::frame(int state, int index) const
{
    const Loop& loop = *m_loops[static_cast<size_t>(m_loopOfState[static_cast<size_t>(state) % kLookStates])];
    // The index wraps around the loop: with 75 frames, index 80 is frame 5.
    return loop.frames[static_cast<size_t>(index % m_loopFrames)];
}

int VideoLibrary::NextKeyIndex(int index) const
{
    const int gop = m_options.gop;
    index %= m_loopFrames;
    // Rounds up to the next GOP boundary and wraps to 0 past the end: with 75 frames and GOP 25,
    // index 30 gives 50, 60 gives 0, and 25 stays 25.
    return ((index + gop - 1) / gop * gop) % m_loopFrames;
}

}  // namespace camsim
