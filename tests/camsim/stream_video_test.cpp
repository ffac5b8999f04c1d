/*
 * Checks the video library's encoded loops. The tests decode every size and codec with libavcodec
 * and check the drawn frame counter and the key-frame flags. They check H.264 start codes and
 * parameter sets on key frames, and that the filter and light states shift red and luma by the
 * configured deltas. They check that broken reactions collapse the loops, and the key-index and
 * loop-length arithmetic. Each library comes from BuildLibrary, so every loop is encoded before a
 * test reads it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

extern "C" {
#include <libavutil/frame.h>
}

#include "media_video.h"
#include "stream_test_support.h"

namespace camsim {
namespace {

using test::Decoder;

// One size and codec for the decode test.
struct FormatCase {
    VideoCodec codec;
    int width, height;
};

// Every size a client must show, in both codecs: the loop decodes from its first frame on,
// every picture has the announced size and shows its own frame number, the key-frame marks sit
// exactly at the GOP starts, and a fresh decoder can start at any key frame.
TEST(StreamVideo, LoopsDecodeWithLibavcodecInEverySizeAndCodec)
{
    const FormatCase cases[] = {
        {VideoCodec::kH264, 1920, 1080}, {VideoCodec::kH264, 1280, 720}, {VideoCodec::kH264, 960, 720},
        {VideoCodec::kMpeg4, 1920, 1080}, {VideoCodec::kMpeg4, 1280, 720}, {VideoCodec::kMpeg4, 960, 720},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.codec == VideoCodec::kH264 ? " h264" : " mpeg4"));
        StreamOptions o;
        o.codec = c.codec;
        o.width = c.width;
        o.height = c.height;
        // A 0.3 s loop at 25 fps is 7.5 frames, raised to whole GOPs of 4: 8 frames, as asserted
        // below.
        o.gop = 4;
        o.loopSeconds = 0.3;
        o.reaction.irBroken = o.reaction.lightsBroken = true;   // one loop is enough here
        std::string error;
        auto lib = test::BuildLibrary(o, &error);
        ASSERT_TRUE(lib) << error;
        ASSERT_EQ(lib->loopFrames(), 8);
        EXPECT_EQ(lib->distinctLoops(), 1);

        // One decoder walks the loop in order, since non-key frames depend on the pictures before
        // them.
        Decoder decoder(c.codec);
        for (int i = 0; i < lib->loopFrames(); ++i) {
            const EncodedFrame& f = lib->frame(0, i);
            // With GOP 4, frames 0 and 4 are the key frames.
            EXPECT_EQ(f.key, i % o.gop == 0) << "frame " << i;
            EXPECT_LE(f.bytes.size(), lv::kMaxFramePayload);
            const AVFrame* pic = decoder.Decode(f.bytes);
            ASSERT_NE(pic, nullptr) << "frame " << i;
            EXPECT_EQ(pic->width, c.width);
            EXPECT_EQ(pic->height, c.height);
            EXPECT_EQ(test::IsKeyPicture(pic), f.key) << "frame " << i;
            EXPECT_EQ(test::ReadFrameCounter(pic), i);
        }
        // A fresh decoder starting at frame 4 has no earlier frames, so its success shows that the
        // key frame stands alone.
        Decoder late(c.codec);
        const AVFrame* pic = late.Decode(lib->frame(0, 4).bytes);
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(test::ReadFrameCounter(pic), 4);
    }
}

TEST(StreamVideo, H264IsAnnexBWithParameterSetsOnKeyFrames)
{
    StreamOptions o = test::SmallOptions();
    o.reaction.irBroken = o.reaction.lightsBroken = true;
    std::string error;
    auto lib = test::BuildLibrary(o, &error);
    ASSERT_TRUE(lib) << error;
    // Finds each 00 00 01 start code and keeps the low five bits of the next byte, the NAL unit
    // type: 7 SPS, 8 PPS, 5 IDR slice, 1 non-IDR slice. Four-byte start codes match too, through
    // their last three bytes.
    auto nalTypes = [](const std::vector<uint8_t>& b) {
        std::vector<int> types;
        for (size_t i = 0; i + 3 < b.size(); ++i)
            if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1)
                types.push_back(b[i + 3] & 0x1F);
        return types;
    };
    // GOP 10 makes frames 0 and 10 key frames.
    for (int i : {0, 10}) {
        auto t = nalTypes(lib->frame(0, i).bytes);
        EXPECT_NE(std::find(t.begin(), t.end(), 7), t.end()) << "SPS in frame " << i;
        EXPECT_NE(std::find(t.begin(), t.end(), 8), t.end()) << "PPS in frame " << i;
        EXPECT_NE(std::find(t.begin(), t.end(), 5), t.end()) << "IDR slice in frame " << i;
    }
    // Frame 1 is a non-key frame: a plain slice and no IDR.
    auto t = nalTypes(lib->frame(0, 1).bytes);
    EXPECT_EQ(std::find(t.begin(), t.end(), 5), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), 1), t.end());
}

// The red level the client measures moves by the set amount when the filter comes out, and the
// luma by the set amount when the lights go on; the auto-setup's 8 % thresholds are passed.
TEST(StreamVideo, RedLevelFollowsTheFilterAndLumaTheLights)
{
    for (VideoCodec codec : {VideoCodec::kH264, VideoCodec::kMpeg4}) {
        SCOPED_TRACE(codec == VideoCodec::kH264 ? "h264" : "mpeg4");
        StreamOptions o = test::SmallOptions();
        o.codec = codec;
        o.width = 640;
        o.height = 480;
        o.reaction.irRedDelta = 24;
        o.reaction.lightDelta = 40;
        std::string error;
        auto lib = test::BuildLibrary(o, &error);
        ASSERT_TRUE(lib) << error;
        // Two filter states times two light states give four loops.
        EXPECT_EQ(lib->distinctLoops(), 4);

        // Each measure uses a fresh decoder on frame 0, a key frame, so it decodes alone.
        auto measure = [&](int irCut, int lightOff, bool red) {
            Decoder d(codec);
            const AVFrame* pic = d.Decode(lib->frame(LookState(irCut, lightOff), 0).bytes);
            EXPECT_NE(pic, nullptr);
            return pic ? (red ? test::MeasureRed(pic) : test::MeasureLuma(pic)) : 0;
        };
        const int r1 = measure(1, 1, true), r0 = measure(0, 1, true);
        // Taking the filter out (irCut 0) must raise red by irRedDelta, within 3.
        EXPECT_NEAR(r0 - r1, 24, 3);
        // Relative change, e.g. r1 100 and r0 124 give 0.24, well above 0.08.
        EXPECT_GT(std::abs(r1 - r0) / static_cast<double>(r1), 0.08);
        const int l1 = measure(1, 1, false), l0 = measure(1, 0, false);
        EXPECT_NEAR(l0 - l1, 40, 3);
        // The lit luma must exceed the dark one by more than 8 %.
        EXPECT_GT(l0, l1 + l1 * 0.08);
        // Lights do not move the red level more than their own luma shift does.
        EXPECT_NEAR(measure(0, 0, true) - measure(1, 0, true), 24, 3);
    }
}

TEST(StreamVideo, BrokenFilterAndLightsLeaveThePictureAlone)
{
    StreamOptions o = test::SmallOptions();
    o.reaction.irBroken = true;
    o.reaction.lightsBroken = true;
    std::string error;
    auto lib = test::BuildLibrary(o, &error);
    ASSERT_TRUE(lib) << error;
    EXPECT_EQ(lib->distinctLoops(), 1);
    // With both reactions broken, every look state must serve the very same bytes.
    for (int state = 0; state < kLookStates; ++state)
        EXPECT_EQ(lib->frame(state, 3).bytes, lib->frame(0, 3).bytes);

    // Lights working and filter broken: one loop per light state.
    o.reaction.lightsBroken = false;
    lib = test::BuildLibrary(o, &error);
    ASSERT_TRUE(lib) << error;
    EXPECT_EQ(lib->distinctLoops(), 2);
    Decoder a(o.codec), b(o.codec);
    const int r1 = test::MeasureRed(a.Decode(lib->frame(LookState(1, 1), 0).bytes));
    const int r0 = test::MeasureRed(b.Decode(lib->frame(LookState(0, 1), 0).bytes));
    // The broken filter must keep the red change within 8 %, so the auto-setup sees no filter
    // move.
    EXPECT_LE(std::abs(r1 - r0) / static_cast<double>(r1), 0.08);
}

struct KeyCase {
    int index, expected;
};

TEST(StreamVideo, NextKeyIndexWrapsAroundTheLoop)
{
    StreamOptions o = test::SmallOptions();   // GOP 10, 25 fps, one second: 30 frames
    o.reaction.irBroken = o.reaction.lightsBroken = true;
    std::string error;
    auto lib = test::BuildLibrary(o, &error);
    ASSERT_TRUE(lib) << error;
    ASSERT_EQ(lib->loopFrames(), 30);
    // Key frames sit at 0, 10 and 20. Indexes after 20 wrap to 0, and so does 30, the loop length.
    const KeyCase cases[] = {{0, 0}, {1, 10}, {9, 10}, {10, 10}, {11, 20}, {21, 0}, {29, 0}, {30, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(lib->NextKeyIndex(c.index), c.expected) << c.index;
}

TEST(StreamVideo, LoopLengthIsWholeGops)
{
    // Read as seconds, frame rate and GOP. 2 × 25 = 50 is already whole GOPs of 25. 50 raised to
    // GOPs of 30 gives 60. 0.25 frames raise to one GOP of 7. 1 × 30 with GOP 1 stays 30.
    EXPECT_EQ(LoopFrameCount(2, 25, 25), 50);
    EXPECT_EQ(LoopFrameCount(2, 25, 30), 60);
    EXPECT_EQ(LoopFrameCount(0.01, 25, 7), 7);
    EXPECT_EQ(LoopFrameCount(1, 30, 1), 30);
}

}  // namespace
}  // namespace camsim
