/*
 * Checks the camera's 32 kbit/s G.726 speech blocks against spandsp. SpeechSource turns a
 * SpeechSignal into fixed-size code blocks, and Generate runs it beside a second SpeechSignal
 * built from the same options. One ReferenceDecoder decodes the whole run, so its state carries
 * from block to block and decoded sample i lines up with original sample i. Snr and ZeroCrossingHz
 * then measure fidelity and pitch over stretches, which the tests start at sample 1024. Other
 * tests check which nibble each code lands in and that encoder state carries across blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include <spandsp.h>

#include "media_speech.h"

namespace camsim {
namespace {

// spandsp's reference decoder, fed the stream's bytes as they are (earlier code low).
class ReferenceDecoder {
public:
    // With right packing, spandsp reads each byte's low nibble first, the same order that
    // FirstSampleGoesToTheLowNibble checks the source against.
    ReferenceDecoder() : m_state(g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT)) {}
    ~ReferenceDecoder() { g726_free(m_state); }
    std::vector<int16_t> Decode(const std::array<uint8_t, kSpeechBlockBytes>& codes)
    {
        std::vector<int16_t> out(kSpeechBlockSamples);
        // g726_decode returns the number of samples it produced, at two 4-bit codes per byte. A
        // negative result is clamped to zero by the resize, so a failure shows up as a short
        // vector rather than garbage.
        const int n = g726_decode(m_state, out.data(), codes.data(), static_cast<int>(codes.size()));
        out.resize(static_cast<size_t>(std::max(n, 0)));
        return out;
    }

private:
    g726_state_t* m_state;
};

StreamOptions Sound(SpeechSignalKind kind, SpeechEncoderKind encoder = SpeechEncoderKind::kSpandsp)
{
    StreamOptions o;
    o.signal = kind;
    o.encoder = encoder;
    return o;
}

// Blocks of the generated signal and of what the reference decoder makes of the stream bytes.
struct SoundRun {
    std::vector<int16_t> original, decoded;
    std::vector<std::array<uint8_t, kSpeechBlockBytes>> blocks;
};

// If SpeechSource::Make fails, the loop never runs and the run comes back empty, with the failure
// already reported. The decoder is created once per run, so each block is decoded with the state
// left by the one before.
SoundRun Generate(const StreamOptions& o, int blocks)
{
    SoundRun r;
    std::string error;
    auto source = SpeechSource::Make(o, &error);
    EXPECT_TRUE(source) << error;
    SpeechSignal signal(o.signal, o.toneHz, o.audioAmplitude);
    ReferenceDecoder decoder;
    for (int i = 0; i < blocks && source; ++i) {
        std::array<uint8_t, kSpeechBlockBytes> codes;
        EXPECT_TRUE(source->NextBlock(codes));
        r.blocks.push_back(codes);
        auto pcm = decoder.Decode(codes);
        EXPECT_EQ(pcm.size(), kSpeechBlockSamples);
        r.decoded.insert(r.decoded.end(), pcm.begin(), pcm.end());
        std::vector<int16_t> orig(kSpeechBlockSamples);
        signal.Fill(orig.data(), orig.size());
        r.original.insert(r.original.end(), orig.begin(), orig.end());
    }
    return r;
}

// Signal-to-noise ratio in dB of `decoded` against `original` over [from, to).
double Snr(const SoundRun& r, size_t from, size_t to)
{
    // The noise floor of 1.0 keeps a perfect match from dividing by zero. The bound on
    // decoded.size() assumes original is at least as long, which holds when every block decodes
    // fully.
    double sig = 0, noise = 0;
    for (size_t i = from; i < to && i < r.decoded.size(); ++i) {
        sig += double(r.original[i]) * r.original[i];
        const double e = double(r.decoded[i]) - r.original[i];
        noise += e * e;
    }
    return 10 * std::log10(sig / std::max(noise, 1.0));
}

// Frequency estimated from the sign changes of a stretch of samples.
double ZeroCrossingHz(const std::vector<int16_t>& s, size_t from, size_t to)
{
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((s[i - 1] < 0) != (s[i] < 0))
            ++crossings;
    // Each full cycle crosses zero twice, so crossings / 2 cycles over (to - from) / kSpeechRate
    // seconds gives the frequency.
    return crossings / 2.0 * kSpeechRate / static_cast<double>(to - from);
}

TEST(StreamSpeech, FirstSampleGoesToTheLowNibble)
{
    // The same samples coded one code per byte show which nibble each code went to.
    StreamOptions o = Sound(SpeechSignalKind::kSweep);
    std::vector<int16_t> pcm(kSpeechBlockSamples);
    SpeechSignal(o.signal, o.toneHz, o.audioAmplitude).Fill(pcm.data(), pcm.size());
    g726_state_t* unpacked = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
    std::vector<uint8_t> codes(kSpeechBlockSamples);
    // With no packing, each code takes a byte of its own, so a block's samples yield exactly 1024
    // codes.
    ASSERT_EQ(g726_encode(unpacked, codes.data(), pcm.data(), static_cast<int>(pcm.size())), 1024);
    g726_free(unpacked);

    std::string error;
    auto source = SpeechSource::Make(o, &error);
    ASSERT_TRUE(source) << error;
    std::array<uint8_t, kSpeechBlockBytes> block;
    ASSERT_TRUE(source->NextBlock(block));
    for (size_t k = 0; k < kSpeechBlockBytes; ++k)
        ASSERT_EQ(block[k], codes[2 * k] | (codes[2 * k + 1] << 4)) << "byte " << k;
}

TEST(StreamSpeech, ToneDecodesToTheToneWithTheReferenceDecoder)
{
    for (double hz : {400.0, 1000.0, 2500.0}) {
        StreamOptions o = Sound(SpeechSignalKind::kTone);
        o.toneHz = hz;
        SoundRun r = Generate(o, 8);
        EXPECT_NEAR(ZeroCrossingHz(r.decoded, 1024, r.decoded.size()), hz, hz * 0.02) << hz;
        EXPECT_GT(Snr(r, 1024, r.decoded.size()), 18) << hz;
    }
}

TEST(StreamSpeech, SweepRisesFrom300To3400HzEveryTwoSeconds)
{
    SoundRun r = Generate(Sound(SpeechSignalKind::kSweep), 32);   // 4.1 s
    // Block b covers 128 ms; the sweep starts again at 2 s (block 15.6).
    const double early = ZeroCrossingHz(r.decoded, 1 * 1024, 2 * 1024);
    const double late = ZeroCrossingHz(r.decoded, 14 * 1024, 15 * 1024);
    const double again = ZeroCrossingHz(r.decoded, 17 * 1024, 18 * 1024);
    // A sweep of 3100 Hz over 2 s, measured in 0.128 s blocks, spans 15.625 blocks. Block 1's
    // midpoint is block 1.5, so the expected value is 300 + 3100 * 1.5 / 15.625, about 598 Hz.
    EXPECT_NEAR(early, 300 + 3100 * 1.5 / 15.625, 60);
    EXPECT_NEAR(late, 300 + 3100 * 14.5 / 15.625, 150);
    // Block 17's midpoint, 17.5, lies 1.875 blocks past the restart at 15.625. That gives about
    // 300 + 3100 * 1.875 / 15.625, roughly 672 Hz, well under 1000.
    EXPECT_LT(again, 1000);
    EXPECT_GT(Snr(r, 1024, r.decoded.size()), 12);
}

TEST(StreamSpeech, SpeechPatternKeepsItsSyllablesAndPauses)
{
    SoundRun r = Generate(Sound(SpeechSignalKind::kSpeech), 16);   // 2.05 s: one phrase of 8 syllables
    auto energy = [&](double fromS, double toS) {
        double e = 0;
        const size_t a = static_cast<size_t>(fromS * kSpeechRate), b = static_cast<size_t>(toS * kSpeechRate);
        for (size_t i = a; i < b; ++i)
            e += double(r.decoded[i]) * r.decoded[i];
        return e / double(b - a);
    };
    const double voiced = energy(0.30, 0.45);   // inside the second syllable
    const double gap = energy(0.455, 0.495);    // between the second and third
    const double pause = energy(1.80, 1.99);    // the phrase's silent eighth syllable
    EXPECT_GT(voiced, 100 * gap);
    EXPECT_GT(voiced, 100 * pause);
    EXPECT_GT(Snr(r, 1024, r.decoded.size()), 10);

    int16_t peak = 0;
    for (int16_t s : r.original)
        peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
    EXPECT_GT(peak, 8000 / 2);
    EXPECT_LE(peak, 8000 * 1.2);
}

TEST(StreamSpeech, FfmpegEncoderGivesTheSameShape)
{
    StreamOptions o = Sound(SpeechSignalKind::kTone, SpeechEncoderKind::kFfmpeg);
    SoundRun r = Generate(o, 8);
    EXPECT_NEAR(ZeroCrossingHz(r.decoded, 1024, r.decoded.size()), 1000, 20);
    EXPECT_GT(Snr(r, 1024, r.decoded.size()), 15);
    SoundRun s = Generate(Sound(SpeechSignalKind::kSpeech, SpeechEncoderKind::kFfmpeg), 8);
    EXPECT_GT(Snr(s, 1024, s.decoded.size()), 8);
}

TEST(StreamSpeech, StateRunsOnAcrossBlocks)
{
    // A steady tone coded block by block equals the same tone coded in one piece.
    StreamOptions o = Sound(SpeechSignalKind::kTone);
    SoundRun r = Generate(o, 4);
    std::vector<int16_t> pcm(4 * kSpeechBlockSamples);
    SpeechSignal(o.signal, o.toneHz, o.audioAmplitude).Fill(pcm.data(), pcm.size());
    g726_state_t* enc = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
    std::vector<uint8_t> whole(pcm.size() / 2);
    // The tone is coded in one call, with the same packing, into half as many bytes as samples.
    // Block b from the source must equal the bytes starting at b * kSpeechBlockBytes, which fails
    // if the source resets its encoder state between blocks.
    g726_encode(enc, whole.data(), pcm.data(), static_cast<int>(pcm.size()));
    g726_free(enc);
    for (size_t b = 0; b < 4; ++b)
        EXPECT_TRUE(std::equal(r.blocks[b].begin(), r.blocks[b].end(), whole.begin() + static_cast<ptrdiff_t>(b * kSpeechBlockBytes)))
            << "block " << b;
}

}  // namespace
}  // namespace camsim
