#pragma once
// The G.726 32 kbit/s decoding step on its own: the state record and one code to one
// reconstructed signal value. CSpeechDecoder runs it over the camera's speech frames; tests
// and the benchmark run it directly.

#include <cstdint>

namespace lv {

// The decoder's memory between two samples, with the widths the algorithm gives each value.
// dq[] and sr[] hold the algorithm's 11-bit floating format: sign in bit 10, exponent in bits
// 6-9, mantissa in bits 0-5 (a zero magnitude has mantissa 32).
struct G726State {
    int32_t yl = 34816;   // slow quantiser scale factor (6 more fraction bits than yu)
    int16_t yu = 544;     // fast quantiser scale factor
    int16_t dms = 0;      // short-term average magnitude of the code
    int16_t dml = 0;      // long-term average magnitude of the code
    int16_t ap = 0;       // speed control between the fast and the slow scale factor
    int16_t a[2] = {0, 0};                          // pole predictor coefficients
    int16_t b[6] = {0, 0, 0, 0, 0, 0};              // zero predictor coefficients
    int16_t pk[2] = {0, 0};                         // signs of the last two partial signals
    int16_t dq[6] = {32, 32, 32, 32, 32, 32};       // last six quantised differences
    int16_t sr[2] = {32, 32};                       // last two reconstructed signals
    uint8_t td = 0;                                 // tone detected

    bool operator==(const G726State&) const = default;
};

// Decodes one 4-bit code (the low four bits of `code`) against `state` and returns the
// reconstructed signal sr in 16-bit two's complement. For ordinary sound sr stays within 14
// bits; a full-scale input overshoots at its peaks, and arbitrary codes reach the full 16.
int16_t G726DecodeSignal(G726State& state, int code);

// The linear sample for a reconstructed signal: sr saturated to 14 bits, shifted left by 2.
// Wrapping instead would turn an overdriven peak into a full-scale step of the opposite sign,
// a loud click.
int16_t G726Sample(int16_t sr);

}  // namespace lv
