#pragma once
// Black-box reference coders for the speech decoder's tests and benchmark: spandsp's G.726,
// which follows the integer arithmetic of the definition, and FFmpeg's g726le, which does not
// quite. Both at 32 kbit/s, 8,000 samples per second, first sample in the low nibble.

#include <cstdint>
#include <vector>

namespace lv::test {

std::vector<int16_t> SpandspDecode(const std::vector<uint8_t>& codes);
std::vector<uint8_t> SpandspEncode(const std::vector<int16_t>& samples);

std::vector<int16_t> FfmpegDecode(const std::vector<uint8_t>& codes);
// `samples` is padded with silence to FFmpeg's frame size; the codes for the padding are cut.
std::vector<uint8_t> FfmpegEncode(const std::vector<int16_t>& samples);

// Test signals at 8,000 samples per second.
std::vector<int16_t> Tone(double hertz, double amplitude, int count);
std::vector<int16_t> Sweep(double fromHertz, double toHertz, double amplitude, int count);
// Voiced sound with a moving pitch through two moving formants, syllable envelopes and noise
// bursts between them: the kind of signal the ADPCM predictor was made for.
std::vector<int16_t> SpeechLike(int count, uint32_t seed);

}  // namespace lv::test
