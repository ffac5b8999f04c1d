#pragma once
// The camera's sound: a generated signal at 8,000 samples per second, coded as G.726 at
// 32 kbit/s into 512-byte blocks (1,024 samples, 128 ms), two codes per byte with the earlier
// sample in the low nibble. The codes come from a reference encoder, spandsp's, which follows
// the standard's integer arithmetic as a camera's encoder does; FFmpeg's g726le encoder can be
// chosen instead.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "stream_options.h"

struct g726_state_s;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace camsim {

inline constexpr int kSpeechRate = 8000;
inline constexpr size_t kSpeechBlockSamples = 1024;
inline constexpr size_t kSpeechBlockBytes = 512;

// The microphone: a tone, a rising sweep from 300 to 3,400 Hz every two seconds, or a voiced,
// syllable-like pattern (a pitch pulse train through two moving formants, about four syllables
// a second with short pauses).
class SpeechSignal {
public:
    SpeechSignal(SpeechSignalKind kind, double toneHz, int amplitude);
    void Fill(int16_t* out, size_t count);
    // Instantaneous frequency of the tone or sweep at the next sample (0 for speech), for tests.
    double frequencyNow() const;

private:
    double NextSpeechSample();

    SpeechSignalKind m_kind;
    double m_toneHz;
    double m_amplitude;
    int64_t m_sample = 0;
    double m_phase = 0;
    // Voiced pattern: pulse phase and the two formant resonators' last outputs.
    double m_pulsePhase = 0;
    std::array<double, 2> m_f1{}, m_f2{};
};

// Turns samples into G.726 32 kbit/s codes, two per byte, earlier sample in the low nibble; the
// coder's state runs on from block to block. An encoder may want more samples than one block
// before it gives codes out (FFmpeg's codes 2,048 samples at a time).
class SpeechEncoder {
public:
    virtual ~SpeechEncoder() = default;
    // False on an encoder failure.
    virtual bool Push(const int16_t* samples, size_t count) = 0;
    // Takes one 512-byte block of codes when that many are ready.
    virtual bool Pop(uint8_t* codes) = 0;
};

// Nothing and a reason in `error` when the encoder cannot be set up.
std::unique_ptr<SpeechEncoder> MakeSpeechEncoder(SpeechEncoderKind kind, std::string* error);

// The signal and its encoder together: one speech payload per call.
class SpeechSource {
public:
    static std::unique_ptr<SpeechSource> Make(const StreamOptions& options, std::string* error);
    bool NextBlock(std::array<uint8_t, kSpeechBlockBytes>& codes);

private:
    SpeechSource(const StreamOptions& options, std::unique_ptr<SpeechEncoder> encoder);
    SpeechSignal m_signal;
    std::unique_ptr<SpeechEncoder> m_encoder;
};

}  // namespace camsim
