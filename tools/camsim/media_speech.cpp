/*
 * Generates the microphone signal sample by sample and codes it to G.726 through one of two
 * encoders behind SpeechEncoder. SpeechSource joins them: it fills one block of 1,024 samples at a
 * time and pushes it into the encoder until a 512-byte block can be popped. Both encoders buffer
 * codes in a byte vector and share the same block pop, so codes left over from one call are handed
 * out on the next. The signal's sample count, phase and resonator memory carry on across calls, so
 * consecutive blocks join without a break.
 */
#include "media_speech.h"

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}
#include <spandsp.h>

namespace camsim {
namespace {

constexpr double kSweepLowHz = 300;
constexpr double kSweepHighHz = 3400;
constexpr double kSweepSeconds = 2;

// Vowel formants (F1, F2) in Hz, one per syllable in turn: "a", "i", "e", "u", "ae".
constexpr std::array<std::array<double, 2>, 5> kVowels{{{730, 1090}, {270, 2290}, {530, 1840}, {300, 870}, {660, 1720}}};
// At 8,000 samples a second a syllable is 2,000 samples, 1,600 of them voiced and 400 silent.
constexpr int kSyllableSamples = kSpeechRate / 4;        // four syllables a second
constexpr int kVoicedSamples = kSyllableSamples * 4 / 5; // then a short gap
// Syllables whose index is 7 modulo 8 (7, 15, 23, ...) get no envelope.
constexpr int kSyllablesPerPhrase = 8;                   // the last of each phrase is a pause
// Raw level of the voiced pattern before scaling: measured peak of the resonators' output.
constexpr double kSpeechRawPeak = 4.4;

// One step of a two-pole resonator at `hz` with about 100 Hz bandwidth.
double Resonate(std::array<double, 2>& y, double x, double hz)
{
    // r is the pole radius for a 100 Hz bandwidth, exp(-π·100/8000) ≈ 0.961; the cosine term
    // places the resonance at `hz`.
    const double r = std::exp(-M_PI * 100.0 / kSpeechRate);
    const double out = x + 2 * r * std::cos(2 * M_PI * hz / kSpeechRate) * y[0] - r * r * y[1];
    y[1] = y[0];
    y[0] = out;
    return out;
}

// Rounds, then clamps to the 16-bit range, so a scaled value above 32767 clips instead of
// wrapping.
int16_t ToSample(double v) { return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); }

// spandsp's encoder with right packing: the first code of each pair goes to the low nibble.
class SpandspEncoder final : public SpeechEncoder {
public:
    SpandspEncoder() : m_state(g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT)) {}
    ~SpandspEncoder() override
    {
        if (m_state)
            g726_free(m_state);
    }
    bool ok() const { return m_state != nullptr; }
    bool Push(const int16_t* samples, size_t count) override
    {
        const size_t old = m_codes.size();
        // Makes room for count/2 codes plus one spare byte, then cuts the vector to what
        // g726_encode reports, or back to its old size on a negative result; 1,024 samples at four
        // bits each keep 512 bytes.
        m_codes.resize(old + count / 2 + 1);
        const int made = g726_encode(m_state, m_codes.data() + old, samples, static_cast<int>(count));
        m_codes.resize(old + static_cast<size_t>(std::max(made, 0)));
        return made >= 0;
    }
    bool Pop(uint8_t* codes) override { return PopBlock(m_codes, codes); }

    static bool PopBlock(std::vector<uint8_t>& from, uint8_t* codes)
    {
        if (from.size() < kSpeechBlockBytes)
            return false;
        std::copy_n(from.begin(), kSpeechBlockBytes, codes);
        from.erase(from.begin(), from.begin() + kSpeechBlockBytes);
        return true;
    }

private:
    g726_state_t* m_state;
    std::vector<uint8_t> m_codes;
};

// FFmpeg's "g726le" encoder, whose right-justified packing also puts the first code low.
class FfmpegEncoder final : public SpeechEncoder {
public:
    ~FfmpegEncoder() override
    {
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_ctx);
    }
    bool Open(std::string* error)
    {
        const AVCodec* codec = avcodec_find_encoder_by_name("g726le");
        if (!codec) {
            *error = "libavcodec has no g726le encoder";
            return false;
        }
        m_ctx = avcodec_alloc_context3(codec);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_ctx || !m_frame || !m_packet) {
            *error = "out of memory";
            return false;
        }
        m_ctx->sample_rate = kSpeechRate;
        m_ctx->sample_fmt = AV_SAMPLE_FMT_S16;
        m_ctx->bit_rate = 32000;
        av_channel_layout_default(&m_ctx->ch_layout, 1);
        if (avcodec_open2(m_ctx, codec, nullptr) < 0) {
            *error = "cannot open the g726le encoder";
            return false;
        }
        // A codec without a fixed frame size falls back to one block of 1,024 samples.
        m_frameSize = m_ctx->frame_size > 0 ? static_cast<size_t>(m_ctx->frame_size) : kSpeechBlockSamples;
        return true;
    }
    bool Push(const int16_t* samples, size_t count) override
    {
        m_samples.insert(m_samples.end(), samples, samples + count);
        // Samples are held back until a whole encoder frame is there; the remainder waits for the
        // next Push.
        while (m_samples.size() >= m_frameSize) {
            // A new buffer is taken each round, so a buffer the encoder may still reference is
            // never written over.
            av_frame_unref(m_frame);
            m_frame->format = AV_SAMPLE_FMT_S16;
            m_frame->nb_samples = static_cast<int>(m_frameSize);
            m_frame->sample_rate = kSpeechRate;
            if (av_channel_layout_copy(&m_frame->ch_layout, &m_ctx->ch_layout) < 0 || av_frame_get_buffer(m_frame, 0) < 0)
                return false;
            std::copy_n(m_samples.begin(), m_frameSize, reinterpret_cast<int16_t*>(m_frame->data[0]));
            m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<ptrdiff_t>(m_frameSize));
            if (avcodec_send_frame(m_ctx, m_frame) < 0)
                return false;
            while (avcodec_receive_packet(m_ctx, m_packet) == 0) {
                m_codes.insert(m_codes.end(), m_packet->data, m_packet->data + m_packet->size);
                av_packet_unref(m_packet);
            }
        }
        return true;
    }
    bool Pop(uint8_t* codes) override { return SpandspEncoder::PopBlock(m_codes, codes); }

private:
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    size_t m_frameSize = kSpeechBlockSamples;
    std::vector<int16_t> m_samples;
    std::vector<uint8_t> m_codes;
};

}  // namespace

SpeechSignal::SpeechSignal(SpeechSignalKind kind, double toneHz, int amplitude)
    : m_kind(kind), m_toneHz(toneHz), m_amplitude(amplitude)
{
}

double SpeechSignal::frequencyNow() const
{
    switch (m_kind) {
    case SpeechSignalKind::kTone:
        return m_toneHz;
    case SpeechSignalKind::kSweep: {
        // Position within the current two-second sweep: sample 20,000 is 2.5 s, which wraps to 0.5
        // s and gives 300 + 3100·0.25 = 1075 Hz.
        const double t = std::fmod(static_cast<double>(m_sample) / kSpeechRate, kSweepSeconds);
        return kSweepLowHz + (kSweepHighHz - kSweepLowHz) * t / kSweepSeconds;
    }
    case SpeechSignalKind::kSpeech:
        break;
    }
    return 0;
}

double SpeechSignal::NextSpeechSample()
{
    const int64_t syllable = m_sample / kSyllableSamples;
    const int64_t inSyllable = m_sample % kSyllableSamples;
    const auto& vowel = kVowels[static_cast<size_t>(syllable % static_cast<int64_t>(kVowels.size()))];
    const bool pause = syllable % kSyllablesPerPhrase == kSyllablesPerPhrase - 1;

    // Intonation: the pitch drifts between about 100 and 140 Hz.
    const double t = static_cast<double>(m_sample) / kSpeechRate;
    const double pitch = 120 + 20 * std::sin(2 * M_PI * 0.7 * t);
    // The phase gains pitch/8000 each sample and a unit pulse fires each time it passes 1; at 120
    // Hz that is about every 67 samples.
    m_pulsePhase += pitch / kSpeechRate;
    double excitation = 0;
    if (m_pulsePhase >= 1) {
        m_pulsePhase -= 1;
        excitation = 1;
    }
    double envelope = 0;
    // Half a sine over the voiced part peaks at 1 on sample 800 and falls back toward 0; the gap
    // and the pause syllables stay at 0.
    if (!pause && inSyllable < kVoicedSamples)
        envelope = std::sin(M_PI * static_cast<double>(inSyllable) / kVoicedSamples);
    excitation *= envelope;
    // The second formant is mixed in at half weight, and dividing by kSpeechRawPeak brings the
    // pattern to about unit peak before the amplitude scales it.
    const double voice = Resonate(m_f1, excitation, vowel[0]) + 0.5 * Resonate(m_f2, excitation, vowel[1]);
    return voice / kSpeechRawPeak;
}

void SpeechSignal::Fill(int16_t* out, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        double v = 0;
        if (m_kind == SpeechSignalKind::kSpeech) {
            v = NextSpeechSample();
        } else {
            // Tone and sweep accumulate phase rather than computing sin(2πft), so the sweep's
            // changing frequency never jumps in phase; wrapping to [0, 2π) keeps the phase small.
            v = std::sin(m_phase);
            m_phase = std::fmod(m_phase + 2 * M_PI * frequencyNow() / kSpeechRate, 2 * M_PI);
        }
        out[i] = ToSample(v * m_amplitude);
        ++m_sample;
    }
}

std::unique_ptr<SpeechEncoder> MakeSpeechEncoder(SpeechEncoderKind kind, std::string* error)
{
    if (kind == SpeechEncoderKind::kSpandsp) {
        auto enc = std::make_unique<SpandspEncoder>();
        if (!enc->ok()) {
            *error = "cannot set up spandsp's G.726 encoder";
            return nullptr;
        }
        return enc;
    }
    auto enc = std::make_unique<FfmpegEncoder>();
    if (!enc->Open(error))
        return nullptr;
    return enc;
}

SpeechSource::SpeechSource(const StreamOptions& o, std::unique_ptr<SpeechEncoder> encoder)
    : m_signal(o.signal, o.toneHz, o.audioAmplitude), m_encoder(std::move(encoder))
{
}

std::unique_ptr<SpeechSource> SpeechSource::Make(const StreamOptions& options, std::string* error)
{
    auto encoder = MakeSpeechEncoder(options.encoder, error);
    if (!encoder)
        return nullptr;
    return std::unique_ptr<SpeechSource>(new SpeechSource(options, std::move(encoder)));
}

bool SpeechSource::NextBlock(std::array<uint8_t, kSpeechBlockBytes>& codes)
{
    std::array<int16_t, kSpeechBlockSamples> samples;
    // Each round either pops a ready block or feeds one more block of samples, so an encoder that
    // buffers up to 2,048 samples is covered; running out of rounds returns no block.
    for (int guard = 0; guard < 8; ++guard) {
        if (m_encoder->Pop(codes.data()))
            return true;
        m_signal.Fill(samples.data(), samples.size());
        if (!m_encoder->Push(samples.data(), samples.size()))
            return false;
    }
    return false;
}

}  // namespace camsim
