#include "audio/speech_decoder.h"

namespace lv {

CSpeechDecoder::CSpeechDecoder() = default;

CSpeechDecoder::~CSpeechDecoder() = default;

int CSpeechDecoder::Decode(const uint8_t* codes, int count, int16_t* output)
{
    if (codes == nullptr || output == nullptr || count <= 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        // The camera packs the earlier sample into the low nibble.
        output[2 * i] = DecodeCode(codes[i] & 0x0F);
        output[2 * i + 1] = DecodeCode(codes[i] >> 4);
    }
    return 4 * count;
}

int16_t CSpeechDecoder::DecodeCode(uint8_t code)
{
    return G726Sample(G726DecodeSignal(m_State, code & 0x0F));
}

}  // namespace lv
