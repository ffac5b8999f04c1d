#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "audio/speech_decoder.h"
#include "g726_references.h"

namespace lv {
namespace {

using test::FfmpegDecode;
using test::FfmpegEncode;
using test::SpandspDecode;
using test::SpandspEncode;

// The code of sample `i` in the camera's packing: the earlier sample in the low nibble.
int CodeAt(const std::vector<uint8_t>& codes, size_t i)
{
    const uint8_t byte = codes[i / 2];
    return i % 2 == 0 ? byte & 0x0F : byte >> 4;
}

std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& codes)
{
    CSpeechDecoder decoder;
    std::vector<int16_t> out(2 * codes.size());
    EXPECT_EQ(decoder.Decode(codes.data(), static_cast<int>(codes.size()), out.data()),
              static_cast<int>(4 * codes.size()));
    return out;
}

struct Agreement {
    size_t samples = 0;
    size_t overdriven = 0;    // reconstructed signal beyond 14 bits
    size_t transitions = 0;   // predictor reset after a detected tone
};

// Decodes `codes` with CSpeechDecoder and with the reference and checks every sample.
// The reference writes sr * 4 wrapped to 16 bits; so wherever sr fits 14 bits the two samples
// must be equal, and elsewhere the reference's sample must still be the wrapped sr * 4 of our
// own state (so the states agree to the bit) while ours is saturated.
Agreement ExpectMatchesReference(const std::vector<uint8_t>& codes, const std::string& what)
{
    const std::vector<int16_t> reference = SpandspDecode(codes);
    const std::vector<int16_t> ours = DecodeAll(codes);
    EXPECT_EQ(reference.size(), ours.size()) << what;

    G726State state;
    Agreement agreement;
    size_t stateMismatches = 0, sampleMismatches = 0, referenceSaturated = 0, first = 0;
    for (size_t i = 0; i < reference.size() && i < ours.size(); ++i) {
        const bool toneBefore = state.td != 0;
        const int sr = G726DecodeSignal(state, CodeAt(codes, i));
        if (toneBefore && state.ap == 256 && state.a[0] == 0 && state.a[1] == 0 && state.b[0] == 0)
            ++agreement.transitions;
        const bool inRange = sr >= -8192 && sr <= 8191;
        if (!inRange)
            ++agreement.overdriven;
        const int16_t saturated = static_cast<int16_t>(sr < 0 ? -32768 : 32764);
        const int16_t expected = inRange ? reference[i] : saturated;
        const bool stateOk = static_cast<int16_t>(sr * 4) == reference[i];
        const bool sampleOk = ours[i] == expected;
        // A reference that saturates instead of wrapping no longer shows the state to the bit;
        // that is a change of the reference, not a fault of ours.
        if (!inRange && !stateOk && reference[i] == saturated) {
            ++referenceSaturated;
            continue;
        }
        if ((!stateOk || !sampleOk) && stateMismatches + sampleMismatches == 0)
            first = i;
        stateMismatches += !stateOk;
        sampleMismatches += !sampleOk;
    }
    EXPECT_EQ(referenceSaturated, 0u) << what << ": reference changed: spandsp now saturates overdriven samples "
                                      << "instead of wrapping them";
    EXPECT_EQ(stateMismatches, 0u) << what << ": first at sample " << first;
    EXPECT_EQ(sampleMismatches, 0u) << what << ": first at sample " << first << " ours "
                                    << (first < ours.size() ? ours[first] : 0) << " reference "
                                    << (first < reference.size() ? reference[first] : 0);
    agreement.samples = reference.size();
    return agreement;
}

std::vector<uint8_t> RandomCodes(size_t bytes, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> codes(bytes);
    for (auto& c : codes)
        c = static_cast<uint8_t>(rng());
    return codes;
}

double SignalToNoiseDb(const std::vector<int16_t>& signal, const std::vector<int16_t>& decoded)
{
    double power = 0, noise = 0;
    for (size_t i = 0; i < signal.size() && i < decoded.size(); ++i) {
        power += double(signal[i]) * signal[i];
        noise += (double(signal[i]) - decoded[i]) * (double(signal[i]) - decoded[i]);
    }
    return 10 * std::log10(power / std::max(noise, 1.0));
}

TEST(SpeechDecoderTest, FirstSampleFromResetFollowsTheTables)
{
    // From the reset state the estimate is 0 and the scale factor 544, so the first sample is
    // the inverse-quantised difference alone: antilog(dqln + 544/4), shifted left by 2.
    const struct {
        uint8_t code;
        int16_t sample;
    } cases[] = {{0, 0}, {1, 8}, {2, 16}, {3, 24}, {7, 88}, {8, -88}, {14, -8}, {15, 0}};
    for (const auto& c : cases) {
        CSpeechDecoder decoder;
        EXPECT_EQ(decoder.DecodeCode(c.code), c.sample) << int(c.code);
    }
}

TEST(SpeechDecoderTest, StartsFromTheResetState)
{
    CSpeechDecoder decoder;
    const G726State reset;
    EXPECT_EQ(decoder.state(), reset);
    EXPECT_EQ(reset.yl, 34816);
    EXPECT_EQ(reset.yu, 544);
    EXPECT_EQ(reset.dq[5], 32);
    EXPECT_EQ(reset.sr[1], 32);
    // The first block is decoded from that state: a fresh reference agrees with it.
    auto codes = SpandspEncode(test::SpeechLike(4096, 7));
    codes.resize(512);
    EXPECT_EQ(DecodeAll(codes), SpandspDecode(codes));
}

TEST(SpeechDecoderTest, ReturnsFourBytesPerCodeByte)
{
    const struct {
        int count;
        int bytes;
    } cases[] = {{512, 2048}, {1, 4}, {0, 0}, {-3, 0}};
    for (const auto& c : cases) {
        std::vector<uint8_t> codes(512, 0x37);
        std::vector<int16_t> out(1024, 1234);
        CSpeechDecoder decoder;
        EXPECT_EQ(decoder.Decode(codes.data(), c.count, out.data()), c.bytes) << c.count;
        // Nothing is written past the 2 x count samples.
        for (size_t i = static_cast<size_t>(std::max(c.bytes, 0) / 2); i < out.size(); ++i)
            ASSERT_EQ(out[i], 1234) << c.count << " at " << i;
    }
    CSpeechDecoder decoder;
    int16_t out[2];
    EXPECT_EQ(decoder.Decode(nullptr, 1, out), 0);
}

TEST(SpeechDecoderTest, ZerosDecodeToSilence)
{
    const std::vector<uint8_t> zeros(512, 0x00);
    const auto samples = DecodeAll(zeros);
    ASSERT_EQ(samples.size(), 1024u);
    for (int16_t s : samples)
        ASSERT_LE(std::abs(s), 16);
}

TEST(SpeechDecoderTest, LowNibbleIsTheEarlierSample)
{
    CSpeechDecoder packed, lowFirst, highFirst;
    const uint8_t byte = 0x7F;
    int16_t out[2];
    packed.Decode(&byte, 1, out);
    const int16_t first = lowFirst.DecodeCode(15), second = lowFirst.DecodeCode(7);
    EXPECT_EQ(out[0], first);
    EXPECT_EQ(out[1], second);
    EXPECT_EQ(packed.state(), lowFirst.state());
    highFirst.DecodeCode(7);
    highFirst.DecodeCode(15);
    EXPECT_NE(packed.state(), highFirst.state());
}

TEST(SpeechDecoderTest, StateRunsOnAcrossFrames)
{
    const auto frame = RandomCodes(512, 11);
    CSpeechDecoder decoder;
    std::vector<int16_t> a(1024), b(1024);
    decoder.Decode(frame.data(), 512, a.data());
    decoder.Decode(frame.data(), 512, b.data());
    EXPECT_NE(a, b);

    // Two frames one after the other decode as one long frame does.
    std::vector<uint8_t> both(frame);
    both.insert(both.end(), frame.begin(), frame.end());
    std::vector<int16_t> joined(a);
    joined.insert(joined.end(), b.begin(), b.end());
    EXPECT_EQ(DecodeAll(both), joined);
}

TEST(SpeechDecoderReferenceTest, RandomCodesMatchTheReference)
{
    size_t samples = 0, overdriven = 0;
    for (uint32_t seed : {1u, 2u, 3u}) {
        const auto a = ExpectMatchesReference(RandomCodes(200'000, seed), "seed " + std::to_string(seed));
        samples += a.samples;
        overdriven += a.overdriven;
    }
    EXPECT_GE(samples, 1'000'000u);
    EXPECT_GT(overdriven, 0u);   // the saturation rule was exercised
}

TEST(SpeechDecoderReferenceTest, LongRunsOfEachCodeMatchTheReference)
{
    for (int code = 0; code < 16; ++code) {
        // A run from the reset state, and the same run after some random codes.
        std::vector<uint8_t> run(20'000, static_cast<uint8_t>(code | code << 4));
        ExpectMatchesReference(run, "run of " + std::to_string(code));
        auto prefixed = RandomCodes(1'000, 100 + static_cast<uint32_t>(code));
        prefixed.insert(prefixed.end(), run.begin(), run.end());
        ExpectMatchesReference(prefixed, "random then run of " + std::to_string(code));
    }
}

TEST(SpeechDecoderReferenceTest, RunsOfRandomLengthMatchTheReference)
{
    // Long constant runs drive the second pole down until a tone is detected; the next code
    // that differs then resets the predictor. Mixing runs exercises those paths.
    std::mt19937 rng(5);
    std::vector<uint8_t> codes;
    while (codes.size() < 300'000) {
        const uint8_t code = static_cast<uint8_t>(rng() & 0x0F);
        const size_t length = 1 + rng() % 3000;
        codes.insert(codes.end(), length, static_cast<uint8_t>(code | code << 4));
    }
    const auto a = ExpectMatchesReference(codes, "runs");
    EXPECT_GT(a.transitions, 0u);
}

TEST(SpeechDecoderReferenceTest, EncodedSignalsMatchTheReference)
{
    const struct {
        std::string name;
        std::vector<int16_t> signal;
    } signals[] = {
        {"silence", std::vector<int16_t>(16'384, 0)},
        {"tone 300 Hz quiet", test::Tone(300, 500, 16'384)},
        {"tone 1 kHz", test::Tone(1000, 8000, 16'384)},
        {"tone 3.4 kHz", test::Tone(3400, 12000, 16'384)},
        {"tone 1 kHz full scale", test::Tone(1000, 32767, 16'384)},
        {"sweep", test::Sweep(100, 3900, 16000, 32'768)},
        {"speech", test::SpeechLike(65'536, 1)},
        {"speech 2", test::SpeechLike(65'536, 2)},
    };
    for (const auto& s : signals) {
        const auto bySpandsp = SpandspEncode(s.signal);
        const auto byFfmpeg = FfmpegEncode(s.signal);
        ASSERT_EQ(bySpandsp.size(), s.signal.size() / 2) << s.name;
        ASSERT_EQ(byFfmpeg.size(), s.signal.size() / 2) << s.name;
        const auto a = ExpectMatchesReference(bySpandsp, s.name + " by spandsp");
        const auto b = ExpectMatchesReference(byFfmpeg, s.name + " by FFmpeg");
        RecordProperty(s.name, std::to_string(a.overdriven) + "/" + std::to_string(b.overdriven));
    }
}

TEST(SpeechDecoderReferenceTest, DecodedSpeechFollowsTheSignal)
{
    const auto speech = test::SpeechLike(65'536, 3);
    EXPECT_GT(SignalToNoiseDb(speech, DecodeAll(SpandspEncode(speech))), 12.0);
    const auto tone = test::Tone(1000, 8000, 16'384);
    EXPECT_GT(SignalToNoiseDb(tone, DecodeAll(SpandspEncode(tone))), 20.0);
}

// Overdriven signals: the reference and FFmpeg wrap sr * 4 into 16 bits, which turns a peak
// into a full-scale step of the other sign; ours saturates with the sign of the signal.
TEST(SpeechDecoderTest, OverdrivenSamplesSaturate)
{
    const auto codes = RandomCodes(20'000, 9);
    const auto ours = DecodeAll(codes);
    G726State state;
    size_t checked = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const int sr = G726DecodeSignal(state, CodeAt(codes, i));
        if (sr > 8191) {
            EXPECT_EQ(ours[i], 32764) << i;
            ++checked;
        } else if (sr < -8192) {
            EXPECT_EQ(ours[i], -32768) << i;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
}

// A full-scale tone from the camera's microphone overshoots 14 bits at its peaks: saturated, the
// peaks are clipped and keep their sign.
TEST(SpeechDecoderTest, FullScaleToneIsClippedNotFlipped)
{
    const auto tone = test::Tone(1000, 32767, 16'384);
    const auto ours = DecodeAll(SpandspEncode(tone));
    size_t peaks = 0, flipped = 0;
    for (size_t i = 0; i < tone.size(); ++i) {
        if (std::abs(tone[i]) < 16384)
            continue;
        ++peaks;
        flipped += (tone[i] < 0) != (ours[i] < 0);
    }
    EXPECT_GT(peaks, 0u);
    EXPECT_EQ(flipped, 0u);
    EXPECT_GT(SignalToNoiseDb(tone, ours), 20.0);
}

// What the references themselves do, which the tests above rely on or tell apart from ours.
// A failure here means a reference library changed, not that our decoder broke.

// spandsp writes sr * 4 wrapped to 16 bits, so an overdriven peak flips sign there; our
// saturation is what keeps the full-scale tone clean.
TEST(ReferenceCheckSpandsp, OverdrivenPeaksOfAFullScaleToneFlipSign)
{
    const auto tone = test::Tone(1000, 32767, 16'384);
    const auto codes = SpandspEncode(tone);
    const auto reference = SpandspDecode(codes);
    size_t flipped = 0;
    for (size_t i = 0; i < tone.size(); ++i)
        if (std::abs(tone[i]) >= 16384)
            flipped += (tone[i] < 0) != (reference[i] < 0);
    EXPECT_GT(flipped, 0u) << "reference changed: spandsp no longer wraps overdriven samples";
    const double oursDb = SignalToNoiseDb(tone, DecodeAll(codes)), referenceDb = SignalToNoiseDb(tone, reference);
    EXPECT_GT(oursDb, referenceDb + 10.0) << "reference changed: spandsp's decoding of a full-scale tone is "
                                          << "no longer far noisier than a saturating one";
    RecordProperty("snr_db", std::to_string(oursDb) + " vs " + std::to_string(referenceDb));
}

// FFmpeg mixes the fast and slow scale factors with a product rounded toward minus infinity;
// the definition forms it as sign and magnitude, truncating toward zero. The two agree until
// the first step where the difference between the factors is negative and the product is not
// a whole number, and drift apart afterwards. This is why FFmpeg's decoder is not our reference.
TEST(ReferenceCheckFfmpeg, G726DecoderRoundsTheScaleFactorMixDownward)
{
    const auto codes = SpandspEncode(test::SpeechLike(65'536, 4));
    const auto ours = DecodeAll(codes);
    const auto ffmpeg = FfmpegDecode(codes);
    ASSERT_EQ(ffmpeg.size(), ours.size()) << "reference changed: FFmpeg decodes another number of samples";

    // The first step at which rounding toward minus infinity would give another scale factor.
    G726State state;
    size_t firstRounding = ours.size();
    for (size_t i = 0; i < ours.size(); ++i) {
        const int al = state.ap >= 256 ? 64 : state.ap >> 2;
        const int difference = state.yu - (state.yl >> 6);
        if (difference < 0 && (difference * al) % 64 != 0) {
            firstRounding = i;
            break;
        }
        G726DecodeSignal(state, CodeAt(codes, i));
    }
    ASSERT_LT(firstRounding, ours.size()) << "this signal never reaches a step that rounds";

    size_t firstDifference = ours.size(), differences = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        if (ours[i] != ffmpeg[i]) {
            firstDifference = std::min(firstDifference, i);
            ++differences;
        }
    EXPECT_GE(firstDifference, firstRounding) << "reference changed: FFmpeg differs before the first rounding step";
    EXPECT_LT(firstDifference, ours.size()) << "reference changed: FFmpeg now rounds the mix as the definition does";
    RecordProperty("first_rounding_step", static_cast<int>(firstRounding));
    RecordProperty("first_ffmpeg_difference", static_cast<int>(firstDifference));
    RecordProperty("ffmpeg_differences", static_cast<int>(differences));
}

}  // namespace
}  // namespace lv
