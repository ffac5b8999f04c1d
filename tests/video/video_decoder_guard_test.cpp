// The decoder's guard against overlapping calls, its trace lines, its reuse of buffers, and its
// behaviour on damaged frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/buffer.h>
}

#include "video/video_decoder.h"
#include "video_test_support.h"

namespace lv {

// Reaches into the decoder for what a test cannot provoke from outside: a call that is still
// running, and which buffers it holds.
class CVideoDecoderProbe {
public:
    static void SetBusy(CVideoDecoder& decoder, bool busy) { decoder.m_bBusy.store(busy); }
    static const void* InputBuffer(const CVideoDecoder& decoder)
    {
        return decoder.m_pInput ? decoder.m_pInput->data : nullptr;
    }
    static const void* Scaler(const CVideoDecoder& decoder) { return decoder.m_converter.m_pScaler; }
};

namespace test {
namespace {

TEST(VideoDecoderGuardTest, ConstructionTracesTheCodec)
{
    const struct {
        int selector;
        const char* trace;
        bool usable;
    } cases[] = {
        {CVideoDecoder::kMpeg4, "MPEG\n", true},
        {CVideoDecoder::kH264, "H264\n", true},
        {2, "codec not found\n", false},
        {-1, "codec not found\n", false},
    };
    const auto& key = RedH264().frames[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        std::unique_ptr<CVideoDecoder> decoder;
        EXPECT_EQ(TraceOf([&] { decoder = std::make_unique<CVideoDecoder>(kClipWidth, kClipHeight, c.selector); }),
                  c.trace);
        if (!c.usable) {
            std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);
            int rc = 0;
            EXPECT_EQ(TraceOf([&] { rc = decoder->decode_frame(key.data(), picture.data(), static_cast<int>(key.size())); }),
                      "");
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(picture[0], kUntouched);
        }
    }
}

TEST(VideoDecoderGuardTest, OverlappingCallIsRefusedWithoutTouchingTheDecoder)
{
    const auto& key = RedH264().frames[0];
    CVideoDecoder decoder(kClipWidth, kClipHeight, CVideoDecoder::kH264);
    std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);

    CVideoDecoderProbe::SetBusy(decoder, true);
    int rc = 0;
    EXPECT_EQ(TraceOf([&] { rc = decoder.decode_frame(key.data(), picture.data(), static_cast<int>(key.size())); }), "");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(picture[0], kUntouched);
    EXPECT_EQ(CVideoDecoderProbe::InputBuffer(decoder), nullptr);
    CVideoDecoderProbe::SetBusy(decoder, false);

    // The refused key frame never reached the decoder: it still has no picture.
    EXPECT_EQ(TraceOf([&] { rc = decoder.decode_frame(nullptr, picture.data(), 0); }), "no data!\n");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(decoder.decode_frame(key.data(), picture.data(), static_cast<int>(key.size())), 0);
}

TEST(VideoDecoderGuardTest, DestructionWaitsForTheRunningCall)
{
    auto decoder = std::make_unique<CVideoDecoder>(kClipWidth, kClipHeight, CVideoDecoder::kH264);
    CVideoDecoder& running = *decoder;
    CVideoDecoderProbe::SetBusy(running, true);
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        decoder.reset();
        destroyed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(destroyed.load());
    CVideoDecoderProbe::SetBusy(running, false);
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
}

// Two threads calling at once: each call either decodes or is refused, and nothing breaks.
TEST(VideoDecoderGuardTest, CallsFromTwoThreadsNeverRunTogether)
{
    const auto& frames = RedH264().frames;
    CVideoDecoder decoder(kClipWidth, kClipHeight, CVideoDecoder::kH264);
    std::atomic<int> decoded{0};
    auto hammer = [&] {
        std::vector<uint8_t> picture(kPictureBufferSize);
        for (int i = 0; i < 40; ++i) {
            const auto& frame = frames[static_cast<size_t>(i) % frames.size()];
            const int rc = decoder.decode_frame(frame.data(), picture.data(), static_cast<int>(frame.size()));
            EXPECT_TRUE(rc == 0 || rc == -1);
            if (rc == 0) {
                ++decoded;
                EXPECT_LE(MaxDistanceFrom(picture.data(), RedH264().pictureBytes(), {81, 90, 240}), 3);
            }
        }
    };
    testing::internal::CaptureStdout();
    std::thread a(hammer), b(hammer);
    a.join();
    b.join();
    testing::internal::GetCapturedStdout();
    EXPECT_GT(decoded.load(), 0);
}

TEST(VideoDecoderGuardTest, SteadyStateReusesInputBufferAndScaler)
{
    const auto& frames = RedH264().frames;
    CVideoDecoder decoder(kClipWidth, kClipHeight, CVideoDecoder::kH264);
    std::vector<uint8_t> picture(kPictureBufferSize);
    ASSERT_EQ(decoder.decode_frame(frames[0].data(), picture.data(), static_cast<int>(frames[0].size())), 0);
    const void* input = CVideoDecoderProbe::InputBuffer(decoder);
    const void* scaler = CVideoDecoderProbe::Scaler(decoder);
    ASSERT_NE(input, nullptr);
    ASSERT_NE(scaler, nullptr);
    // The key frame is the largest; later, smaller frames fit the same buffer.
    for (size_t i = 1; i < frames.size(); ++i) {
        ASSERT_LE(frames[i].size(), frames[0].size());
        ASSERT_EQ(decoder.decode_frame(frames[i].data(), picture.data(), static_cast<int>(frames[i].size())), 0);
        EXPECT_EQ(CVideoDecoderProbe::InputBuffer(decoder), input);
        EXPECT_EQ(CVideoDecoderProbe::Scaler(decoder), scaler);
    }
    decoder.set_format(1);   // the same format: the scaler stays
    ASSERT_EQ(decoder.decode_frame(nullptr, picture.data(), 0), 0);
    EXPECT_EQ(CVideoDecoderProbe::Scaler(decoder), scaler);
    testing::internal::CaptureStdout();
    decoder.set_format(30);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(decoder.decode_frame(nullptr, picture.data(), 0), 0);
    EXPECT_EQ(decoder.outputLineSize(), kClipWidth * 4);
}

// Damage of every kind the network or a broken camera can produce. A call that returns -1 must
// leave the picture buffer as it was; a call that returns 0 has written a whole picture. After
// the damage, the next key frame decodes cleanly.
TEST(VideoDecoderGuardTest, DamagedFramesNeverBreakTheDecoder)
{
    for (const Clip* clip : {&RedH264(), &RedMpeg4()}) {
        const int selector = clip == &RedH264() ? CVideoDecoder::kH264 : CVideoDecoder::kMpeg4;
        SCOPED_TRACE(selector);
        const Bytes& key = clip->frames[0];
        const Bytes& next = clip->frames[1];
        std::mt19937 rng(7);
        std::vector<Bytes> damaged = {
            Bytes(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(key.size() / 2)),
            Bytes(key.begin(), key.begin() + 10),
            Bytes(key.begin() + static_cast<std::ptrdiff_t>(key.size() / 2), key.end()),
            Bytes(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(next.size() / 3)),
            Bytes(4096, 0),
            Bytes(4096, 0xFF),
            Bytes{0, 0, 1},
            Bytes{0, 0, 0, 1, 0x65},
            Bytes{0, 0, 1, 0xB6},
        };
        for (int n = 0; n < 24; ++n) {
            Bytes flipped = n % 2 ? key : next;
            for (int e = 0; e < 1 + n % 5; ++e)
                flipped[rng() % flipped.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
            damaged.push_back(std::move(flipped));
        }
        for (int n = 0; n < 8; ++n) {
            Bytes noise(1 + rng() % 3000);
            for (auto& b : noise)
                b = static_cast<uint8_t>(rng());
            damaged.push_back(std::move(noise));
        }

        for (bool afterPicture : {false, true}) {
            CVideoDecoder decoder(kClipWidth, kClipHeight, selector);
            std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);
            testing::internal::CaptureStdout();
            if (afterPicture) {
                ASSERT_EQ(decoder.decode_frame(key.data(), picture.data(), static_cast<int>(key.size())), 0);
            }
            for (size_t i = 0; i < damaged.size(); ++i) {
                std::vector<uint8_t> before = picture;
                const int rc = decoder.decode_frame(damaged[i].data(), picture.data(), static_cast<int>(damaged[i].size()));
                EXPECT_TRUE(rc == 0 || rc == -1) << i;
                if (rc == -1) {
                    EXPECT_EQ(picture, before) << "a refused frame wrote the picture, case " << i;
                }
                for (size_t b = clip->pictureBytes(); b < clip->pictureBytes() + 16; ++b)
                    ASSERT_EQ(picture[b], kUntouched) << i;
            }
            ASSERT_EQ(decoder.decode_frame(key.data(), picture.data(), static_cast<int>(key.size())), 0);
            testing::internal::GetCapturedStdout();
            EXPECT_LE(MaxDistanceFrom(picture.data(), clip->pictureBytes(), {81, 90, 240}), 3);
        }
    }
}

TEST(VideoDecoderGuardTest, BadArgumentsWriteNothing)
{
    const auto& key = RedH264().frames[0];
    CVideoDecoder decoder(kClipWidth, kClipHeight, CVideoDecoder::kH264);
    std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);
    EXPECT_EQ(decoder.decode_frame(key.data(), nullptr, static_cast<int>(key.size())), -1);
    EXPECT_EQ(decoder.decode_frame(nullptr, picture.data(), 100), -1);
    EXPECT_EQ(picture[0], kUntouched);
    ASSERT_EQ(decoder.decode_frame(key.data(), picture.data(), static_cast<int>(key.size())), 0);
    std::fill(picture.begin(), picture.end(), kUntouched);
    // A negative size is an empty frame: the last picture again.
    EXPECT_EQ(decoder.decode_frame(key.data(), picture.data(), -5), 0);
    EXPECT_NE(picture[0], kUntouched);
}

}  // namespace
}  // namespace test
}  // namespace lv
