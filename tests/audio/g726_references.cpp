/*
 * Wraps spandsp's G.726 and FFmpeg's g726le behind vector-in, vector-out functions, and builds
 * synthetic 8 kHz test signals. Each coder call starts from a fresh SpandspState or a newly opened
 * AVCodecContext, so no predictor state carries over between calls. The FFmpeg paths push packets
 * or frames in and drain everything the codec has ready after each one.
 */
#include "g726_references.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>

#include <spandsp.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace lv::test {
namespace {

constexpr int kRate = 8000;

// Owns one spandsp G.726 state at 32 kbit/s on linear 16-bit samples, freed on destruction; a null
// from g726_init becomes an exception.
struct SpandspState {
    explicit SpandspState() : s(g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT))
    {
        if (!s)
            throw std::runtime_error("g726_init failed");
    }
    ~SpandspState() { g726_free(s); }
    g726_state_t* s;
};

// One deleter type serves all three FFmpeg objects: each free function takes the pointer's
// address, so the local copy passed in is what gets freed and nulled.
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

std::unique_ptr<AVCodecContext, CodecDeleter> OpenG726(const AVCodec* codec)
{
    if (!codec)
        throw std::runtime_error("g726le not in this libavcodec");
    std::unique_ptr<AVCodecContext, CodecDeleter> ctx(avcodec_alloc_context3(codec));
    ctx->sample_rate = kRate;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    // 32,000 bit/s over 8,000 samples/s is 4 bits per code, matching bits_per_coded_sample.
    ctx->bit_rate = 32000;
    ctx->bits_per_coded_sample = 4;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&ctx->ch_layout, &mono);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        throw std::runtime_error("cannot open g726le");
    return ctx;
}

}  // namespace

std::vector<int16_t> SpandspDecode(const std::vector<uint8_t>& codes)
{
    SpandspState state;
    // Two 4-bit codes per byte, so 512 code bytes give at most 1,024 samples; the vector is then
    // cut to the count spandsp reports.
    std::vector<int16_t> out(2 * codes.size());
    const int n = g726_decode(state.s, out.data(), codes.data(), static_cast<int>(codes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::vector<uint8_t> SpandspEncode(const std::vector<int16_t>& samples)
{
    SpandspState state;
    // Half a byte per sample, rounded up by the extra byte: 1,023 samples need 512 bytes.
    std::vector<uint8_t> out(samples.size() / 2 + 1);
    const int n = g726_encode(state.s, out.data(), samples.data(), static_cast<int>(samples.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::vector<int16_t> FfmpegDecode(const std::vector<uint8_t>& codes)
{
    auto ctx = OpenG726(avcodec_find_decoder_by_name("g726le"));
    std::unique_ptr<AVPacket, CodecDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, CodecDeleter> frame(av_frame_alloc());
    std::vector<int16_t> out;
    constexpr size_t kChunk = 512;
    // Feeds 512-byte packets, each followed by draining every decoded frame, so the output keeps
    // input order.
    for (size_t at = 0; at < codes.size(); at += kChunk) {
        const size_t n = std::min(kChunk, codes.size() - at);
        if (av_new_packet(packet.get(), static_cast<int>(n)) < 0)
            throw std::runtime_error("av_new_packet");
        std::memcpy(packet->data, codes.data() + at, n);
        if (avcodec_send_packet(ctx.get(), packet.get()) < 0)
            throw std::runtime_error("g726le decode");
        av_packet_unref(packet.get());
        while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
            const auto* p = reinterpret_cast<const int16_t*>(frame->data[0]);
            out.insert(out.end(), p, p + frame->nb_samples);
        }
    }
    return out;
}

std::vector<uint8_t> FfmpegEncode(const std::vector<int16_t>& samples)
{
    auto ctx = OpenG726(avcodec_find_encoder_by_name("g726le"));
    const size_t frameSize = ctx->frame_size > 0 ? static_cast<size_t>(ctx->frame_size) : 1024;
    std::unique_ptr<AVPacket, CodecDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, CodecDeleter> frame(av_frame_alloc());
    std::vector<uint8_t> out;
    auto drain = [&] {
        while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
            out.insert(out.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
        }
    };
    for (size_t at = 0; at < samples.size(); at += frameSize) {
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = kRate;
        frame->nb_samples = static_cast<int>(frameSize);
        // Format, rate, count and layout are set again for each frame because av_frame_unref below
        // resets them and frees the buffer.
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            throw std::runtime_error("av_frame_get_buffer");
        auto* p = reinterpret_cast<int16_t*>(frame->data[0]);
        const size_t n = std::min(frameSize, samples.size() - at);
        // The last frame may be short; zero-filling the whole buffer first pads it with silence.
        std::fill(p, p + frameSize, int16_t{0});
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), n, p);
        if (avcodec_send_frame(ctx.get(), frame.get()) < 0)
            throw std::runtime_error("g726le encode");
        av_frame_unref(frame.get());
        drain();
    }
    avcodec_send_frame(ctx.get(), nullptr);
    drain();
    // Cuts the codes made for the padding: with 1,024-sample frames, 1,500 samples are encoded as
    // 2,048 and only 750 bytes are kept.
    out.resize(samples.size() / 2);
    return out;
}

std::vector<int16_t> Tone(double hertz, double amplitude, int count)
{
    std::vector<int16_t> out(static_cast<size_t>(count));
    // Sample i is round(amplitude·sin(2π·hertz·i/8000)); a 1,000 Hz tone repeats every 8 samples.
    for (int i = 0; i < count; ++i)
        out[static_cast<size_t>(i)] = static_cast<int16_t>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * hertz * i / kRate)));
    return out;
}

std::vector<int16_t> Sweep(double fromHertz, double toHertz, double amplitude, int count)
{
    std::vector<int16_t> out(static_cast<size_t>(count));
    double phase = 0;
    for (int i = 0; i < count; ++i) {
        // Frequency moves linearly from fromHertz toward toHertz without quite reaching it;
        // summing the phase step by step keeps the wave free of jumps as the frequency changes.
        const double hertz = fromHertz + (toHertz - fromHertz) * i / count;
        phase += 2 * std::numbers::pi * hertz / kRate;
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(amplitude * std::sin(phase)));
    }
    return out;
}

std::vector<int16_t> SpeechLike(int count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    // Two-pole resonator, one per formant.
    struct Resonator {
        double y1 = 0, y2 = 0;
        double Run(double x, double hertz, double bandwidth)
        {
            // r is the pole radius set by the bandwidth and c the feedback at the resonant
            // frequency; (1 - r) scales the input.
            const double r = std::exp(-std::numbers::pi * bandwidth / kRate);
            const double c = 2 * r * std::cos(2 * std::numbers::pi * hertz / kRate);
            const double y = (1 - r) * x + c * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    } f1, f2;
    std::vector<double> wave(static_cast<size_t>(count));
    double glottis = 0;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Each 0.25 s syllable is voiced for its first 70% under a half-sine envelope, then noise
        // at a fixed 0.15 for the rest.
        const double syllable = std::fmod(t, 0.25) / 0.25;   // four syllables a second
        const bool voiced = syllable < 0.7;
        const double envelope = voiced ? std::sin(std::numbers::pi * syllable / 0.7) : 0.15;
        const double pitch = 120 + 25 * std::sin(2 * std::numbers::pi * 3 * t);
        // Glottal phase grows by pitch/8000 per sample; at 120 Hz that is 0.015, so a pulse of 60
        // comes about every 67 samples, with -0.5 between.
        glottis += pitch / kRate;
        double excitation;
        if (voiced) {
            excitation = glottis >= 1 ? 60.0 : -0.5;   // pulse train
            if (glottis >= 1)
                glottis -= 1;
        } else {
            excitation = 2.0 * noise(rng);
        }
        const double first = 500 + 300 * std::sin(2 * std::numbers::pi * 1.3 * t);
        const double second = 1500 + 600 * std::sin(2 * std::numbers::pi * 0.7 * t);
        const double v = f1.Run(excitation, first, 80) + 0.5 * f2.Run(excitation, second, 120);
        wave[static_cast<size_t>(i)] = v * envelope;
    }
    // Peaks at half of full scale, a loud talker close to the microphone.
    double peak = 1e-9;
    for (double v : wave)
        peak = std::max(peak, std::abs(v));
    std::vector<int16_t> out(wave.size());
    // The loudest sample becomes ±16,000; starting the peak at 1e-9 keeps the division finite when
    // every sample is zero.
    for (size_t i = 0; i < wave.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(wave[i] / peak * 16000.0));
    return out;
}

}  // namespace lv::test
