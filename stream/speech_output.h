#pragma once
// The program's one speech decoder. It is made at the first successful stream handshake and
// kept until the program ends, so its adaptive state runs on across frames and connections.

#include <atomic>
#include <cstdint>

namespace lv {

class CSpeechDecoder;

// Null until the first successful handshake; then the same decoder for the rest of the run.
// Written once by CreateSpeechDecoderOnce (any stream thread), read by the stream threads.
extern std::atomic<CSpeechDecoder*> g_pSpeechDecoder;

void CreateSpeechDecoderOnce();

// Decodes one speech frame, 512 bytes of codes, into 1024 samples. False while no decoder
// exists. Calls are serialised: only one stream receives at a time in the program, but nothing
// stops a second stream object (tests, a late thread) from decoding at the same moment.
bool DecodeSpeechFrame(const uint8_t* codes, int16_t* samples);

}  // namespace lv
