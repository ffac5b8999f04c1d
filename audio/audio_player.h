#pragma once
// CAudio: plays the camera's decoded speech on the default sound output while the operator
// listens. The stream thread hands over one 2,048-byte block (1,024 samples, 128 ms) per speech
// frame; at most 12 blocks (1.536 s) wait for the device, and when all 12 wait, new blocks are
// dropped: a slow device must never hold up the stream thread, and a late sound is worse than a
// gap.
//
// Output goes through SDL's audio device with a pull callback. The callback never blocks and
// never sleeps; when nothing is queued it plays silence.
//
// Thread rules: OpenPlay and ClosePlay run on the UI thread, PlayBlock on the stream thread,
// the callback on SDL's audio thread. The 12 buffers form a single-producer single-consumer
// ring whose only shared counter is m_free.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "audio/sound_output.h"

namespace lv {

class CAudio : public SoundOutput {
public:
    static constexpr int kBlockBytes = 2048;
    static constexpr int kBuffers = 12;
    static constexpr int kSampleRate = 8000;

    CAudio();
    ~CAudio() override;   // calls ClosePlay
    CAudio(const CAudio&) = delete;
    CAudio& operator=(const CAudio&) = delete;

    // "Listen" ticked: restarts at buffer 0 with 12 free, and opens the device unless it is
    // open already. A device that cannot be opened is not reported; playback stays silent
    // until the next OpenPlay.
    void OpenPlay() override;
    // One block of kBlockBytes bytes of 16-bit host-order mono PCM. Not heard while closed.
    void PlayBlock(const uint8_t* block) override;
    // "Listen" cleared: stops the sound at once, dropping whatever is queued.
    void ClosePlay() override;

    bool isOpen() const;
    int freeBuffers() const;   // kBuffers when nothing is queued

private:
    // SDL's audio callback, with the object as its user data.
    static void Callback(void* self, uint8_t* stream, int len);
    void Fill(uint8_t* out, int len);
    // Empties the ring. The callback must not be running: the device is closed or locked.
    void ResetRing();

    // Serialises PlayBlock against OpenPlay/ClosePlay; the callback never takes it.
    std::mutex m_Lock;
    // Written by OpenPlay/ClosePlay under m_Lock; read by anyone (0 when closed).
    std::atomic<uint32_t> m_Device{0};   // an SDL_AudioDeviceID
    // Buffers not queued. PlayBlock decrements after filling one (release), the callback
    // increments after playing and zeroing one (release); ResetRing sets 12 with the
    // callback stopped.
    std::atomic<int> m_free{kBuffers};
    // Buffer PlayBlock fills next; PlayBlock and ResetRing, under m_Lock.
    int m_next = 0;
    // Buffer the callback plays and how far it got; the callback, and ResetRing while the
    // callback is stopped.
    int m_play = 0;
    int m_played = 0;
    // A buffer belongs to PlayBlock while free and to the callback while queued; m_free
    // hands it over.
    std::array<std::array<uint8_t, kBlockBytes>, kBuffers> m_Buffers{};
};

}  // namespace lv
