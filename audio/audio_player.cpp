#include "audio/audio_player.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include <SDL.h>

namespace lv {
namespace {

// Small device periods (32 ms) keep the sound close to the picture.
constexpr Uint16 kDeviceSamples = 256;

static_assert(std::is_same_v<SDL_AudioDeviceID, uint32_t>);
static_assert(std::is_same_v<Uint8, uint8_t>);

// Brings SDL's audio subsystem up for one open device; SDL counts the users, so each
// successful call is paired with one SDL_QuitSubSystem. Doing it per open lets the next
// OpenPlay find a sound device that was missing before.
bool StartAudioSubsystem()
{
    // SDL would otherwise take over SIGINT and SIGTERM from the application.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Lumivane");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace

CAudio::CAudio() = default;

CAudio::~CAudio()
{
    ClosePlay();
}

void CAudio::OpenPlay()
{
    std::lock_guard lock(m_Lock);
    const SDL_AudioDeviceID open = m_Device.load();
    if (open != 0) {
        SDL_LockAudioDevice(open);
        ResetRing();
        SDL_UnlockAudioDevice(open);
        return;
    }
    ResetRing();

    if (!StartAudioSubsystem())
        return;
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = kDeviceSamples;
    wanted.callback = &CAudio::Callback;
    wanted.userdata = this;
    // No changes allowed: SDL converts to whatever the hardware wants.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    m_Device.store(device);
    SDL_PauseAudioDevice(device, 0);
}

void CAudio::PlayBlock(const uint8_t* block)
{
    if (block == nullptr)
        return;
    std::lock_guard lock(m_Lock);
    if (m_Device.load() == 0)
        return;
    // All 12 queued: the device is behind, drop the block rather than wait.
    if (m_free.load(std::memory_order_acquire) <= 0)
        return;
    std::memcpy(m_Buffers[m_next].data(), block, kBlockBytes);
    m_next = (m_next + 1) % kBuffers;
    m_free.fetch_sub(1, std::memory_order_release);
}

void CAudio::ClosePlay()
{
    std::lock_guard lock(m_Lock);
    const SDL_AudioDeviceID device = m_Device.exchange(0);
    if (device == 0)
        return;
    // Returns once the callback has left; queued blocks are dropped, so the sound stops now.
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ResetRing();
}

bool CAudio::isOpen() const
{
    return m_Device.load() != 0;
}

int CAudio::freeBuffers() const
{
    return m_free.load();
}

void CAudio::ResetRing()
{
    for (auto& buffer : m_Buffers)
        buffer.fill(0);
    m_next = 0;
    m_play = 0;
    m_played = 0;
    m_free.store(kBuffers, std::memory_order_release);
}

void CAudio::Callback(void* self, uint8_t* stream, int len)
{
    static_cast<CAudio*>(self)->Fill(stream, len);
}

void CAudio::Fill(uint8_t* out, int len)
{
    while (len > 0) {
        if (m_free.load(std::memory_order_acquire) >= kBuffers) {
            // Nothing queued: silence until the next block arrives.
            std::memset(out, 0, static_cast<size_t>(len));
            return;
        }
        auto& buffer = m_Buffers[m_play];
        const int n = std::min(len, kBlockBytes - m_played);
        std::memcpy(out, buffer.data() + m_played, static_cast<size_t>(n));
        out += n;
        len -= n;
        m_played += n;
        if (m_played == kBlockBytes) {
            // A played buffer stays zero until PlayBlock fills it again.
            buffer.fill(0);
            m_played = 0;
            m_play = (m_play + 1) % kBuffers;
            m_free.fetch_add(1, std::memory_order_release);
        }
    }
}

}  // namespace lv
