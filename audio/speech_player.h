#pragma once
// The program's speech path: the one G.726 decoder of the run and the sound output. The decoder
// is made once and kept, so its adaptive state runs on across frames, connections and cameras,
// as the camera's encoder expects of a listener that never resets. Every frame is decoded, heard
// or not; the output drops blocks while it is closed.

#include <array>
#include <cstdint>
#include <mutex>

#include "audio/sound_output.h"
#include "audio/speech_decoder.h"
#include "audio/speech_sink.h"

namespace lv {

class SpeechPlayer : public SpeechSink {
public:
    static constexpr int kFrameCodes = 512;   // bytes of codes in a speech frame

    // `output` may be null (decode only); it must outlive the player.
    explicit SpeechPlayer(SoundOutput* output);
    void PlaySpeech(const uint8_t* codes) override;

private:
    // Only one stream receives at a time in the program, but nothing stops a second stream
    // thread (a connection still ending) from decoding at the same moment.
    std::mutex m_mutex;   // guards the decoder and the block
    CSpeechDecoder m_decoder;
    std::array<int16_t, 2 * kFrameCodes> m_pcm{};
    SoundOutput* const m_output;
};

}  // namespace lv
