/*
 * Decodes each speech frame and hands the PCM to the output, all under one lock.
 */
#include "audio/speech_player.h"

namespace lv {

SpeechPlayer::SpeechPlayer(SoundOutput* output) : m_output(output) {}

void SpeechPlayer::PlaySpeech(const uint8_t* codes)
{
    std::lock_guard lock(m_mutex);
    // 512 codes become 1,024 samples, which is 2,048 bytes: one output block.
    m_decoder.Decode(codes, kFrameCodes, m_pcm.data());
    if (m_output)
        m_output->PlayBlock(reinterpret_cast<const uint8_t*>(m_pcm.data()));
}

}  // namespace lv
