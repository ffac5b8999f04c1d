#pragma once
// The operator's sound output as the rest of the program sees it: opened while "Listen" is
// ticked, fed one 2,048-byte block (1,024 samples of 16-bit mono PCM at 8 kHz) per speech
// frame. The SDL2 player implements it; tests use a recorder.

#include <cstdint>

namespace lv {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual void OpenPlay() = 0;
    virtual void PlayBlock(const uint8_t* block) = 0;
    virtual void ClosePlay() = 0;
};

}  // namespace lv
