#pragma once
// CSpeechDecoder: the camera's microphone sound, G.726 ADPCM at 32 kbit/s (one 4-bit code per
// sample, 8,000 samples per second), to 16-bit linear PCM.
//
// The camera's encoder runs the G.726 integer algorithm, so the decoder does too, to the
// last bit: any rounding difference makes the two predictors drift apart and the sound hisses.
// One decoder serves the whole program run; its state carries on across speech frames and
// across connections, exactly as the camera's encoder never restarts between them.
//
// Thread rules: only the stream thread calls Decode; nothing here is shared.

#include <cstdint>

#include "audio/g726.h"

namespace lv {

class CSpeechDecoder {
public:
    CSpeechDecoder();
    virtual ~CSpeechDecoder();

    // Decodes `count` bytes of 4-bit codes (first sample in the low nibble) into 2 x count
    // samples at `output`; returns 4 x count, the bytes written.
    int Decode(const uint8_t* codes, int count, int16_t* output);

    // One code (its low four bits) to one sample.
    int16_t DecodeCode(uint8_t code);

    const G726State& state() const { return m_State; }

private:
    G726State m_State;
};

}  // namespace lv
