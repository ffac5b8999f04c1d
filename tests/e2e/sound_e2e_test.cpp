// The camera's sound from end to end. The simulated camera codes a known signal with a reference
// G.726 encoder and sends it as speech frames; the client, with "Listen" ticked, decodes them
// with the run's one speech decoder and plays them through SDL, whose disk driver writes what the
// device would play into a file. Every block in that file must be the reference decoder's
// output for the matching frame, in the order the camera sent them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/thread_keeper.h"
#include "app/context.h"
#include "app/current_session.h"
#include "app/ui_thread.h"
#include "audio/audio_player.h"
#include "audio/speech_player.h"
#include "camsim_process.h"
#include "case_address.h"
#include "e2e_support.h"
#include "fake_surface.h"
#include "g726_references.h"
#include "media_speech.h"
#include "panels/network_panel.h"
#include "stream_options.h"
#include "test_context.h"

namespace lv {
namespace {

using namespace std::chrono_literals;
using test::WaitUntil;

using Block = std::vector<int16_t>;   // one speech frame decoded: 1,024 samples

constexpr size_t kBlockSamples = CAudio::kBlockBytes / 2;
// SDL asks the player for 256 samples per device period. The player fills a period with silence
// only when nothing is queued at its start, and a queued block is played out whole, so every
// block starts at a period boundary of the file and fills four periods in a row.
constexpr size_t kPeriodSamples = 256;
constexpr size_t kPeriodsPerBlock = kBlockSamples / kPeriodSamples;
static_assert(kBlockSamples == camsim::kSpeechBlockSamples);

constexpr auto kSpeechPeriod = 128ms;   // the camera sends one speech frame per 128 ms
constexpr size_t kWantedBlocks = 20;    // about 2.6 s of sound

// A sweep never rests at zero, so a silent period in the file is a gap of the device, never
// sound; and its frames never repeat, so a block tells which frame it came from.
const std::vector<std::string> kCameraOptions = {"--audio=sweep", "--size=320x240", "--loop-seconds=1", "--gop=5"};

camsim::StreamOptions CameraSpeechOptions()
{
    camsim::StreamOptions options;   // level 8000 and spandsp's encoder, as the camera's defaults
    options.signal = camsim::SpeechSignalKind::kSweep;
    return options;
}

// The codes of the first `frames` speech frames of a connection: a connection's sound starts
// with the signal and the encoder at their beginning.
std::vector<uint8_t> CameraSpeechCodes(size_t frames)
{
    std::string error;
    auto source = camsim::SpeechSource::Make(CameraSpeechOptions(), &error);
    EXPECT_TRUE(source) << error;
    std::vector<uint8_t> codes;
    std::array<uint8_t, camsim::kSpeechBlockBytes> block;
    for (size_t i = 0; source && i < frames && source->NextBlock(block); ++i)
        codes.insert(codes.end(), block.begin(), block.end());
    return codes;
}

std::vector<Block> SplitIntoBlocks(const std::vector<int16_t>& samples)
{
    std::vector<Block> blocks;
    for (size_t at = 0; at + kBlockSamples <= samples.size(); at += kBlockSamples)
        blocks.emplace_back(samples.begin() + static_cast<ptrdiff_t>(at),
                            samples.begin() + static_cast<ptrdiff_t>(at + kBlockSamples));
    return blocks;
}

// The blocks in the device's output: silent periods dropped, each other period starting a
// block of four. A block cut short by the end of the file is not counted.
std::vector<Block> PlayedBlocks(const std::vector<uint8_t>& file)
{
    std::vector<int16_t> samples(file.size() / 2);
    std::memcpy(samples.data(), file.data(), samples.size() * 2);
    std::vector<Block> blocks;
    size_t at = 0;
    while (at + kPeriodSamples <= samples.size()) {
        const auto period = samples.begin() + static_cast<ptrdiff_t>(at);
        if (std::all_of(period, period + kPeriodSamples, [](int16_t s) { return s == 0; })) {
            at += kPeriodSamples;
            continue;
        }
        if (at + kBlockSamples > samples.size())
            break;
        blocks.emplace_back(period, period + kBlockSamples);
        at += kBlockSamples;
    }
    return blocks;
}

class SoundEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetContext();
        SetUiDispatcher(&dispatcher);
        dispatcher.adoptCurrentThread();
        TestContext().g_audioPlayer = &audio;
        panel.OnCreate(view, TestContext());
    }
    void TearDown() override
    {
        DisconnectCurrentCamera(TestContext());
        EXPECT_TRUE(keeper.StopAll());
        audio.ClosePlay();
        dispatcher.drain();
        panel.OnDestroy();
        SetCurrentSession(TestContext(), nullptr);
        SetCameraServices(TestContext(), {});
        TestContext().g_audioPlayer = nullptr;
        SetUiDispatcher(nullptr);
        ResetContext();
    }
    void SetListen(bool ticked)
    {
        view.setChecked(netctl::kListen, ticked);
        panel.OnCommand(netctl::kListen);
    }

    // SDL's disk driver plays into a file. It waits 8 ms per 32 ms period, so it plays four
    // times faster than the camera speaks and runs dry between frames; with no wait at all it
    // would spin a core writing silence.
    test::TempPath played{".raw"};
    test::ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
    test::ScopedEnv file{"SDL_DISKAUDIOFILE", played.str()};
    test::ScopedEnv delay{"SDL_DISKAUDIODELAY", "8"};

    ManualDispatcher dispatcher;
    test::FakeSurface view;
    NetworkPanel panel;
    CAudio audio;
    // The program's speech path: every speech frame of the run goes through its one decoder.
    SpeechPlayer speech{&audio};
    ThreadKeeper keeper;
};

TEST_F(SoundEndToEnd, EveryPlayedBlockIsTheReferenceDecodingOfItsFrameInOrder)
{
#ifndef LV_CAMSIM_PATH
    GTEST_SKIP() << "the simulated camera is not built";
#else
    test::CamsimProcess camera(LV_CAMSIM_PATH, test::CaseAddress(1), kCameraOptions);
    ASSERT_TRUE(camera.ready(30000));

    SetListen(true);
    ASSERT_TRUE(audio.isOpen()) << "SDL's disk driver did not open";

    // The speech player was made with the test and has decoded nothing yet, so its decoder
    // starts from the reset state at the connection's first speech frame, as the reference
    // decoder does. UDP port 0 keeps the client's fixed 9093 free for other tests.
    SetCameraServices(TestContext(), {&keeper, {nullptr, &speech}, camera.streamPort(), camera.controlPort(), 0});
    testing::internal::CaptureStdout();   // the stream's trace lines
    const auto start = std::chrono::steady_clock::now();
    const bool connecting = ConnectCurrentCamera(TestContext(), camera.ip());
    const bool enough = connecting && WaitUntil(
        [&] {
            dispatcher.drain();
            std::this_thread::sleep_for(100ms);   // the file grows by one block per frame
            return PlayedBlocks(test::ReadBytes(played.path())).size() >= kWantedBlocks;
        },
        20000);
    DisconnectCurrentCamera(TestContext());
    const bool ended = WaitUntil([&] { return keeper.Reap() == 0; }, 10000);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(connecting);
    ASSERT_TRUE(enough) << "too little sound was played";
    ASSERT_TRUE(ended);
    // Whatever was queued is played out before "Listen" is cleared.
    EXPECT_TRUE(WaitUntil([&] { return audio.freeBuffers() == CAudio::kBuffers; }, 5000));
    SetListen(false);
    EXPECT_FALSE(audio.isOpen());

    const std::vector<Block> blocks = PlayedBlocks(test::ReadBytes(played.path()));
    ASSERT_GE(blocks.size(), kWantedBlocks);

    // Every frame the camera can have sent in that time, and a few more.
    const size_t frames = static_cast<size_t>(elapsed / kSpeechPeriod) + 16;
    const std::vector<uint8_t> codes = CameraSpeechCodes(frames);
    ASSERT_EQ(codes.size(), frames * camsim::kSpeechBlockBytes);
    const std::vector<Block> reference = SplitIntoBlocks(test::SpandspDecode(codes));
    ASSERT_EQ(reference.size(), frames);

    // Each block is the decoding of a later frame than the block before it. Frames may be
    // missing only where the player dropped them because the device was 12 blocks behind.
    std::vector<size_t> frameOf;
    size_t next = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto found = std::find(reference.begin() + static_cast<ptrdiff_t>(next), reference.end(), blocks[i]);
        ASSERT_TRUE(found != reference.end()) << "played block " << i << " is not the decoding of frame " << next
                                          << " or any later one";
        frameOf.push_back(static_cast<size_t>(found - reference.begin()));
        next = frameOf.back() + 1;
    }
    EXPECT_EQ(frameOf.front(), 0u) << "the first frame after the handshake was not played first";
    const size_t dropped = frameOf.back() + 1 - blocks.size();
    RecordProperty("blocks_played", static_cast<int>(blocks.size()));
    RecordProperty("frames_dropped", static_cast<int>(dropped));
    // The device plays four times faster than the camera speaks: it never falls 12 behind.
    EXPECT_EQ(dropped, 0u);

    // Decoding each frame from the reset state would not have passed: the decoder's state
    // runs on from frame to frame.
    const std::vector<uint8_t> second(codes.begin() + camsim::kSpeechBlockBytes,
                                      codes.begin() + 2 * camsim::kSpeechBlockBytes);
    EXPECT_NE(SplitIntoBlocks(test::SpandspDecode(second)).at(0), reference[1]);
#endif
}

}  // namespace
}  // namespace lv
