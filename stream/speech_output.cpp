#include "stream/speech_output.h"

#include <mutex>

#include "audio/speech_decoder.h"
#include "stream/wire.h"

namespace lv {

std::atomic<CSpeechDecoder*> g_pSpeechDecoder{nullptr};

namespace {
std::mutex g_decodeMutex;   // serialises Decode on the one decoder
std::once_flag g_created;
}  // namespace

void CreateSpeechDecoderOnce()
{
    // Never deleted: its state belongs to the whole run, and a stream thread that is still
    // ending while static objects are destroyed at exit must find it intact. The global keeps
    // it reachable, so leak checkers do not count it.
    std::call_once(g_created, [] { g_pSpeechDecoder.store(new CSpeechDecoder()); });
}

bool DecodeSpeechFrame(const uint8_t* codes, int16_t* samples)
{
    CSpeechDecoder* decoder = g_pSpeechDecoder.load();
    if (!decoder)
        return false;
    std::lock_guard lock(g_decodeMutex);
    decoder->Decode(codes, static_cast<int>(kSpeechPayloadSize), samples);
    return true;
}

}  // namespace lv
