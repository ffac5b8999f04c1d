#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <SDL.h>

#include "audio/audio_player.h"

namespace lv {
namespace {

using namespace std::chrono_literals;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

using Block = std::vector<uint8_t>;

// A block whose samples are all non-zero and tell block and position apart.
Block MakeBlock(int index)
{
    Block block(CAudio::kBlockBytes);
    for (int i = 0; i < CAudio::kBlockBytes / 2; ++i) {
        const int16_t sample = static_cast<int16_t>((index + 1) * 1024 + i % 1000 + 1);
        std::memcpy(block.data() + 2 * i, &sample, 2);
    }
    return block;
}

// SDL's "disk" driver writes what the device would play into a file; the delay is the time it
// waits per device period (256 samples, 32 ms of sound), so small delays play fast. It writes
// through the C library's buffer, so the file grows in steps of a few kilobytes: eight periods
// and more.
class DiskAudio {
public:
    explicit DiskAudio(std::optional<int> delayMs)
        : m_file(std::filesystem::temp_directory_path() /
                 ("lumivane-audio-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++) + ".raw")),
          m_driver("SDL_AUDIODRIVER", "disk"),
          m_path("SDL_DISKAUDIOFILE", m_file.string()),
          m_delay("SDL_DISKAUDIODELAY", delayMs ? std::optional(std::to_string(*delayMs)) : std::nullopt)
    {
    }
    ~DiskAudio()
    {
        std::error_code ec;
        std::filesystem::remove(m_file, ec);
    }

    size_t size() const
    {
        std::error_code ec;
        const auto n = std::filesystem::file_size(m_file, ec);
        return ec ? 0 : static_cast<size_t>(n);
    }

    // The non-silent samples played, in order: the queued blocks with the gaps taken out.
    std::vector<int16_t> soundPlayed() const
    {
        std::ifstream in(m_file, std::ios::binary);
        std::vector<int16_t> sound;
        int16_t sample;
        while (in.read(reinterpret_cast<char*>(&sample), 2))
            if (sample != 0)
                sound.push_back(sample);
        return sound;
    }

private:
    static inline int s_next = 0;
    std::filesystem::path m_file;
    ScopedEnv m_driver, m_path, m_delay;
};

std::vector<int16_t> SamplesOf(const std::vector<Block>& blocks)
{
    std::vector<int16_t> samples;
    for (const auto& block : blocks) {
        const size_t at = samples.size();
        samples.resize(at + block.size() / 2);
        std::memcpy(samples.data() + at, block.data(), block.size());
    }
    return samples;
}

bool WaitUntilAllPlayed(const CAudio& audio, std::chrono::milliseconds limit = 20s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (audio.freeBuffers() != CAudio::kBuffers) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Holds the open device's callback off for as long as it lives, so that what the test queues
// meanwhile stays queued, however the machine schedules SDL's audio thread. The device is found
// by asking SDL about each id: this process has one open at a time.
// Pauses the open device: SDL stops calling for sound until it is resumed. (Holding the device's
// lock instead would order SDL's lock before the player's, the reverse of OpenPlay.)
class DevicePaused {
public:
    DevicePaused()
    {
        for (SDL_AudioDeviceID id = 1; id <= 64 && m_id == 0; ++id)
            if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING)
                m_id = id;
        if (m_id != 0)
            SDL_PauseAudioDevice(m_id, 1);
    }
    ~DevicePaused()
    {
        if (m_id != 0)
            SDL_PauseAudioDevice(m_id, 0);
    }
    DevicePaused(const DevicePaused&) = delete;
    DevicePaused& operator=(const DevicePaused&) = delete;
    explicit operator bool() const { return m_id != 0; }

private:
    SDL_AudioDeviceID m_id = 0;
};

// Waits for the disk driver's file to grow past `size`.
bool WaitUntilGrows(const DiskAudio& disk, size_t size, std::chrono::milliseconds limit = 20s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (disk.size() <= size) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(AudioPlayerTest, ClosedAtStartWithTwelveFree)
{
    CAudio audio;
    EXPECT_FALSE(audio.isOpen());
    EXPECT_EQ(audio.freeBuffers(), 12);
    audio.PlayBlock(MakeBlock(0).data());   // not heard, and nothing queued
    EXPECT_EQ(audio.freeBuffers(), 12);
    audio.ClosePlay();
    EXPECT_FALSE(audio.isOpen());
}

TEST(AudioPlayerTest, PlaysTheQueuedBlocksInOrder)
{
    DiskAudio disk(1);
    std::vector<Block> blocks;
    for (int i = 0; i < 5; ++i)
        blocks.push_back(MakeBlock(i));
    {
        CAudio audio;
        audio.OpenPlay();
        ASSERT_TRUE(audio.isOpen());
        for (const auto& block : blocks)
            audio.PlayBlock(block.data());
        ASSERT_TRUE(WaitUntilAllPlayed(audio));
        // A played buffer is zero again: new blocks follow, old ones are not heard twice.
        blocks.push_back(MakeBlock(9));
        audio.PlayBlock(blocks.back().data());
        ASSERT_TRUE(WaitUntilAllPlayed(audio));
        audio.ClosePlay();
    }
    EXPECT_EQ(disk.soundPlayed(), SamplesOf(blocks));
}

TEST(AudioPlayerTest, ThirteenthOfThirteenQuickBlocksIsDropped)
{
    DiskAudio disk(1);
    std::vector<Block> blocks;
    for (int i = 0; i < 13; ++i)
        blocks.push_back(MakeBlock(i));
    CAudio audio;
    audio.OpenPlay();
    ASSERT_TRUE(audio.isOpen());
    {
        // Nothing is played while the blocks come, so the 13th finds all 12 buffers taken.
        DevicePaused paused;
        ASSERT_TRUE(paused);
        for (const auto& block : blocks)
            audio.PlayBlock(block.data());
        EXPECT_EQ(audio.freeBuffers(), 0);
    }
    ASSERT_TRUE(WaitUntilAllPlayed(audio));
    audio.ClosePlay();
    blocks.pop_back();
    EXPECT_EQ(disk.soundPlayed(), SamplesOf(blocks));
}

// A slow device (100 ms per 32 ms period: the 12 blocks would take 4.8 s) closed right after all
// 12 were queued: only the start of the queue is heard, and "Listen" again starts afresh.
TEST(AudioPlayerTest, ClosePlayDropsTheQueueAndReopenStartsAfresh)
{
    DiskAudio disk(100);
    std::vector<Block> blocks;
    for (int i = 0; i < 12; ++i)
        blocks.push_back(MakeBlock(i));
    CAudio audio;
    audio.OpenPlay();
    ASSERT_TRUE(audio.isOpen());
    {
        DevicePaused paused;
        ASSERT_TRUE(paused);
        for (const auto& block : blocks)
            audio.PlayBlock(block.data());
        EXPECT_EQ(audio.freeBuffers(), 0);
    }
    audio.ClosePlay();
    EXPECT_FALSE(audio.isOpen());
    EXPECT_EQ(audio.freeBuffers(), 12);
    const auto heard = disk.soundPlayed();
    const auto queued = SamplesOf(blocks);
    EXPECT_LT(heard.size(), queued.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), queued.begin()));

    // "Listen" again: buffer 0, 12 free, and the first block is heard first.
    audio.OpenPlay();
    ASSERT_TRUE(audio.isOpen());
    EXPECT_EQ(audio.freeBuffers(), 12);
    const Block again = MakeBlock(20);
    {
        DevicePaused paused;
        ASSERT_TRUE(paused);
        audio.PlayBlock(again.data());
        EXPECT_EQ(audio.freeBuffers(), 11);
    }
    ASSERT_TRUE(WaitUntilAllPlayed(audio));
    audio.ClosePlay();
    EXPECT_EQ(disk.soundPlayed(), SamplesOf({again}));   // the driver rewrites its file per open
}

// Closing, by ClosePlay or by destruction, stops the device. A fast device (1 ms per period)
// that kept running would grow its file by kilobytes every few milliseconds; the test first
// sees it grow while open, so the wait afterwards is known to be long enough to notice.
TEST(AudioPlayerTest, ClosingStopsTheDevice)
{
    const struct {
        const char* how;
        void (*close)(std::unique_ptr<CAudio>& audio);
    } cases[] = {
        {"ClosePlay", [](std::unique_ptr<CAudio>& audio) { audio->ClosePlay(); }},
        {"destruction", [](std::unique_ptr<CAudio>& audio) { audio.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        DiskAudio disk(1);
        auto audio = std::make_unique<CAudio>();
        audio->OpenPlay();
        ASSERT_TRUE(audio->isOpen());
        for (int i = 0; i < 12; ++i)
            audio->PlayBlock(MakeBlock(i).data());
        ASSERT_TRUE(WaitUntilGrows(disk, 0)) << "the open device writes nothing";
        const size_t open = disk.size();
        ASSERT_TRUE(WaitUntilGrows(disk, open)) << "the open device stopped by itself";
        c.close(audio);
        const size_t written = disk.size();
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(disk.size(), written) << "the device went on after the close";
    }
}

// "Listen" ticked again while open: the queue starts over, and what was queued before is never
// heard. The device is paused throughout the queueing, so none of the first blocks can slip out.
TEST(AudioPlayerTest, OpenPlayWhileOpenRestartsTheQueue)
{
    DiskAudio disk(1);
    std::vector<Block> dropped, kept;
    for (int i = 0; i < 12; ++i) {
        dropped.push_back(MakeBlock(i));
        kept.push_back(MakeBlock(20 + i));
    }
    CAudio audio;
    audio.OpenPlay();
    ASSERT_TRUE(audio.isOpen());
    {
        DevicePaused paused;
        ASSERT_TRUE(paused);
        for (const auto& block : dropped)
            audio.PlayBlock(block.data());
        EXPECT_EQ(audio.freeBuffers(), 0);
        audio.OpenPlay();
        EXPECT_TRUE(audio.isOpen());
        EXPECT_EQ(audio.freeBuffers(), 12);
        for (const auto& block : kept)
            audio.PlayBlock(block.data());
        EXPECT_EQ(audio.freeBuffers(), 0);
    }
    ASSERT_TRUE(WaitUntilAllPlayed(audio));
    audio.ClosePlay();
    EXPECT_EQ(audio.freeBuffers(), 12);
    EXPECT_EQ(disk.soundPlayed(), SamplesOf(kept));
}

TEST(AudioPlayerTest, WithoutASoundDeviceOpenPlayFailsQuietly)
{
    for (const char* driver : {"no-such-driver", "disk"}) {
        ScopedEnv env("SDL_AUDIODRIVER", driver);
        // The disk driver cannot create a file in a folder that does not exist.
        ScopedEnv file("SDL_DISKAUDIOFILE", "/nonexistent-folder/lumivane/out.raw");
        testing::internal::CaptureStdout();
        {
            CAudio audio;
            audio.OpenPlay();
            EXPECT_FALSE(audio.isOpen()) << driver;
            for (int i = 0; i < 20; ++i)
                audio.PlayBlock(MakeBlock(i).data());
            EXPECT_EQ(audio.freeBuffers(), 12) << driver;
            audio.ClosePlay();
            audio.OpenPlay();   // tried again, still quietly
            EXPECT_FALSE(audio.isOpen()) << driver;
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << driver;
    }
}

// Whatever this machine has (CI has no sound card), the default choice of driver either opens
// or fails quietly.
TEST(AudioPlayerTest, DefaultDriverOpensOrFailsQuietly)
{
    ScopedEnv env("SDL_AUDIODRIVER", std::nullopt);
    CAudio audio;
    audio.OpenPlay();
    const Block silence(CAudio::kBlockBytes, 0);
    audio.PlayBlock(silence.data());
    if (!audio.isOpen()) {
        EXPECT_EQ(audio.freeBuffers(), 12);
    }
    audio.ClosePlay();
    EXPECT_FALSE(audio.isOpen());
    EXPECT_EQ(audio.freeBuffers(), 12);
}

TEST(AudioPlayerTest, ListenToggledWhileTheStreamPlays)
{
    DiskAudio disk(1);
    CAudio audio;
    std::atomic<bool> run{true};
    std::thread stream([&] {
        const Block block = MakeBlock(3);
        while (run.load()) {
            audio.PlayBlock(block.data());
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int i = 0; i < 30; ++i) {
        audio.OpenPlay();
        std::this_thread::sleep_for(3ms);
        if (i % 3 == 0)
            audio.OpenPlay();
        audio.ClosePlay();
        EXPECT_EQ(audio.freeBuffers(), 12);
    }
    run.store(false);
    stream.join();
}

}  // namespace
}  // namespace lv
