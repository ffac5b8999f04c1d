// Speech payloads as hostile input. One decoder lives across all inputs, as it lives across
// all frames and connections of a program run, so adversarial codes can push its state as far
// as they are able to; the adaptation's limits must hold whatever arrives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/speech_decoder.h"

namespace {

bool WithinLimits(const lv::G726State& s)
{
    if (s.yu < 544 || s.yu > 5120 || s.yl < 544 * 64 || s.yl > 5120 * 64)
        return false;
    if (s.ap < 0 || s.ap > 512 || s.dms < 0 || s.dms > 7 * 512 || s.dml < 0 || s.dml > 7 * 2048)
        return false;
    if (s.a[1] < -12288 || s.a[1] > 12288 || std::abs(s.a[0]) > 15360 - s.a[1])
        return false;
    for (int16_t f : s.dq)
        if (f < 0 || f >= 1 << 11)
            return false;
    for (int16_t f : s.sr)
        if (f < 0 || f >= 1 << 11)
            return false;
    return s.td <= 1 && s.pk[0] >= 0 && s.pk[0] <= 1 && s.pk[1] >= 0 && s.pk[1] <= 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lv::CSpeechDecoder decoder;
    std::vector<int16_t> pcm(2 * size + 1);
    const int written = decoder.Decode(data, static_cast<int>(size), pcm.data());
    if (written != static_cast<int>(4 * size) || !WithinLimits(decoder.state()))
        std::abort();
    return 0;
}
