#pragma once
// Where a stream connection's speech frames go: the program's speech player, or nothing.
// Called on the stream thread; a sink never makes it wait.

#include <cstdint>

namespace lv {

class SpeechSink {
public:
    virtual ~SpeechSink() = default;
    // One speech frame: exactly kSpeechPayloadSize (512) bytes of G.726-32 codes.
    virtual void PlaySpeech(const uint8_t* codes) = 0;
};

}  // namespace lv
