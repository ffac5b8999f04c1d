#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <cmath>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
}

#include "control/protocol.h"
#include "stream_handshake.h"
#include "stream_test_support.h"

namespace camsim {
namespace {

using namespace std::chrono_literals;
using test::RunningServer;
using test::StreamClient;
using Clock = std::chrono::steady_clock;

std::vector<uint8_t> HelloOf(const StreamOptions& o)
{
    auto h = BuildHello(o);
    return {h.begin(), h.end()};
}

// What a client sees in its first second: the hello, then key frame first, decodable video whose
// bit 7 is clear exactly on the decoder's key pictures, and a speech frame of 512 bytes every
// 128 ms between the video frames.
TEST(StreamServer, SendsHelloThenVideoAndSpeechInRealTime)
{
    RunningServer camera(test::SmallOptions());
    StreamClient client(camera.port());
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.Read(lv::kStreamHelloSize), HelloOf(camera.options()));

    test::Decoder decoder(VideoCodec::kH264);
    int video = 0, speech = 0, keys = 0;
    int64_t lastCounter = -1;
    const auto start = Clock::now();
    std::vector<uint32_t> speechTimes;
    while (Clock::now() - start < 1200ms) {
        auto f = client.ReadFrame();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->headerBytes[1] | f->headerBytes[2] | f->headerBytes[3], 0);
        if (f->header.kind() == lv::kMediaSpeech) {
            EXPECT_EQ(f->header.kindByte, 1);
            EXPECT_EQ(f->payload.size(), 512u);
            speechTimes.push_back(lv::GetU32(f->headerBytes.data() + 8));
            ++speech;
            continue;
        }
        ASSERT_EQ(f->header.kind(), lv::kMediaVideo);
        if (video == 0) {
            EXPECT_FALSE(f->header.notDecodable()) << "the first frame is a key frame";
        }
        const AVFrame* pic = decoder.Decode(f->payload);
        ASSERT_NE(pic, nullptr) << "video frame " << video;
        EXPECT_EQ(test::IsKeyPicture(pic), !f->header.notDecodable()) << "video frame " << video;
        keys += f->header.notDecodable() ? 0 : 1;
        const int64_t counter = test::ReadFrameCounter(pic);
        EXPECT_EQ(counter, (lastCounter + 1) % camera.video().loopFrames());
        lastCounter = counter;
        ++video;
    }
    // 1.2 s at 25 fps and 128 ms: about 30 and 9 (the first of each goes out at once).
    EXPECT_NEAR(video, 31, 6);
    EXPECT_NEAR(speech, 10, 3);
    EXPECT_GE(keys, 3);
    for (size_t i = 1; i < speechTimes.size(); ++i)
        EXPECT_EQ(speechTimes[i] - speechTimes[i - 1], 128u);
}

TEST(StreamServer, MpegFourStreamDecodesToo)
{
    StreamOptions o = test::SmallOptions();
    o.codec = VideoCodec::kMpeg4;
    o.audio = false;
    RunningServer camera(o);
    StreamClient client(camera.port());
    auto hello = client.Read(16);
    ASSERT_EQ(hello.size(), 16u);
    EXPECT_EQ(lv::GetU16(hello.data() + 12), 0);
    test::Decoder decoder(VideoCodec::kMpeg4);
    for (int i = 0; i < 12; ++i) {
        auto f = client.ReadFrame();
        ASSERT_TRUE(f);
        ASSERT_EQ(f->header.kind(), lv::kMediaVideo) << "no speech when audio is off";
        const AVFrame* pic = decoder.Decode(f->payload);
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(test::IsKeyPicture(pic), !f->header.notDecodable());
    }
}

TEST(StreamServer, DomeSendsItsPreambleAfterTheHello)
{
    StreamOptions o = test::SmallOptions();
    o.identity = {8, 4, 3, 1};
    o.preambleEntries = 3;
    RunningServer camera(o);
    StreamClient client(camera.port());
    client.Read(16);
    const auto preamble = client.Read(12 + 3 * 26);
    EXPECT_EQ(preamble, BuildDomePreamble(o));
    auto f = client.ReadFrame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->header.kindByte, lv::kMediaVideo);
}

TEST(StreamServer, DomeWithoutPreambleStartsWithAFrameLongerThan256)
{
    for (bool audio : {true, false}) {
        StreamOptions o = test::SmallOptions();
        o.identity = {8, 4, 35, 1};
        o.preamble = false;
        o.audio = audio;
        RunningServer camera(o);
        StreamClient client(camera.port());
        client.Read(16);
        auto f = client.ReadFrame();
        ASSERT_TRUE(f);
        EXPECT_GT(lv::GetU32(f->headerBytes.data() + 4), lv::kPreambleWordLimit);
        EXPECT_EQ(f->header.kindByte, lv::kMediaVideo);
    }
}

TEST(StreamServer, MidGopStartSendsFramesToSkipFirst)
{
    StreamOptions o = test::SmallOptions();
    o.startFrame = 6;   // GOP 10: four frames before the next key frame
    o.audio = false;
    RunningServer camera(o);
    StreamClient client(camera.port());
    client.Read(16);
    for (int i = 0; i < 4; ++i) {
        auto f = client.ReadFrame();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->header.kindByte, lv::kMediaVideo | lv::kNotDecodableBit) << i;
    }
    auto key = client.ReadFrame();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->header.kindByte, lv::kMediaVideo);
    test::Decoder decoder(VideoCodec::kH264);
    const AVFrame* pic = decoder.Decode(key->payload);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(test::ReadFrameCounter(pic), 10);
}

// The state the control port changes on 1:84 and 1:83 shows in the next key frame, which comes
// at once: the camera jumps to the new look's next key frame.
TEST(StreamServer, FilterAndLightsChangeTheLivePicture)
{
    StreamOptions o = test::SmallOptions();
    o.audio = false;
    o.reaction.irRedDelta = 30;
    o.reaction.lightDelta = 25;
    RunningServer camera(o);
    StreamClient client(camera.port());
    client.Read(16);
    test::Decoder decoder(VideoCodec::kH264);

    // Decodes frames until `frames` have passed; returns the last picture's measures.
    auto watch = [&](int frames, int* red, int* luma) {
        for (int i = 0; i < frames; ++i) {
            auto f = client.ReadFrame();
            ASSERT_TRUE(f);
            const AVFrame* pic = decoder.Decode(f->payload);
            ASSERT_NE(pic, nullptr);
            *red = test::MeasureRed(pic);
            *luma = test::MeasureLuma(pic);
        }
    };
    int r1 = 0, l1 = 0, r0 = 0, l0 = 0, r0on = 0, l0on = 0;
    watch(3, &r1, &l1);
    camera.state().irCut = 0;
    watch(2, &r0, &l0);   // a frame may already have been on its way
    camera.state().lightOff = 0;
    watch(2, &r0on, &l0on);
    EXPECT_NEAR(r0 - r1, 30, 4);
    EXPECT_NEAR(l0, l1, 3);
    EXPECT_NEAR(l0on - l0, 25, 4);
    EXPECT_GT(std::abs(r1 - r0) / double(r1), 0.08);
}

TEST(StreamServer, GarbageInsteadOfFrames)
{
    StreamOptions o = test::SmallOptions();
    o.faults.garbageAfter = 2;
    RunningServer camera(o);
    StreamClient client(camera.port());
    client.Read(16);
    ASSERT_TRUE(client.ReadFrame());
    ASSERT_TRUE(client.ReadFrame());
    // Cut the rest as a client would: it runs into a length no buffer holds or a kind nobody
    // sends within the first 64 KiB.
    auto junk = client.Read(65536);
    ASSERT_EQ(junk.size(), 65536u);
    bool nonsense = false;
    for (size_t at = 0; at + 16 <= junk.size() && !nonsense;) {
        const uint32_t len = lv::GetU32(junk.data() + at + 4);
        const int kind = junk[at] & 0x0F;
        nonsense = len > lv::kMaxFramePayload || (kind != 0 && kind != 1);
        at += 16 + len;
    }
    EXPECT_TRUE(nonsense);
}

TEST(StreamServer, OversizedFrameAnnouncesMoreThanTheClientCanHold)
{
    StreamOptions o = test::SmallOptions();
    o.faults.oversizeAfter = 1;
    RunningServer camera(o);
    StreamClient client(camera.port());
    client.Read(16);
    ASSERT_TRUE(client.ReadFrame());
    auto head = client.Read(16);
    ASSERT_EQ(head.size(), 16u);
    EXPECT_EQ(head[0], lv::kMediaVideo);
    EXPECT_EQ(lv::GetU32(head.data() + 4), lv::kMaxFramePayload + 1);
    // The filler keeps coming, so the client's buffer fills up without a whole frame.
    EXPECT_EQ(client.Read(lv::kMaxFramePayload, 5000).size(), lv::kMaxFramePayload);
}

TEST(StreamServer, ClosesMidFrame)
{
    StreamOptions o = test::SmallOptions();
    o.faults.closeMidFrameAfter = 3;
    RunningServer camera(o);
    StreamClient client(camera.port());
    client.Read(16);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(client.ReadFrame()) << i;
    auto head = client.Read(16);
    ASSERT_EQ(head.size(), 16u);
    const uint32_t len = lv::GetU32(head.data() + 4);
    auto rest = client.Read(len, 3000);
    EXPECT_EQ(rest.size(), len / 2);
    EXPECT_TRUE(client.ClosedWithin(1000));
}

TEST(StreamServer, DripsOneByteAtATime)
{
    StreamOptions o = test::SmallOptions();
    o.faults.drip = true;
    o.faults.dripBytes = 64;
    o.faults.dripGapUs = 5000;
    RunningServer camera(o);
    StreamClient client(camera.port());
    std::vector<uint8_t> got;
    int reads = 0;
    uint8_t buf[64];
    while (got.size() < 64) {
        long n = client.RecvOnce(buf, 64 - got.size());
        ASSERT_GT(n, 0);
        got.insert(got.end(), buf, buf + n);
        ++reads;
    }
    EXPECT_GE(reads, 16);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 16), HelloOf(o));
    // Past the dripped bytes the stream flows as usual and stays whole.
    std::vector<uint8_t> frameStart(got.begin() + 16, got.end());
    const uint32_t len = lv::GetU32(frameStart.data() + 4);
    auto rest = client.Read(len + 16 - frameStart.size());
    EXPECT_EQ(rest.size(), len + 16 - frameStart.size());
    auto next = client.ReadFrame();
    ASSERT_TRUE(next);
}

TEST(StreamServer, SplitsSendsIntoSmallPieces)
{
    StreamOptions o = test::SmallOptions();
    o.faults.splitBytes = 100;
    o.faults.splitGapUs = 2000;
    RunningServer camera(o);
    StreamClient client(camera.port());
    size_t got = 0;
    int reads = 0;
    uint8_t buf[4096];
    while (got < 2000) {
        long n = client.RecvOnce(buf, sizeof buf);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
        ++reads;
    }
    EXPECT_GE(reads, 5);
}

TEST(StreamServer, GoesSilentThenResumesAtAKeyFrame)
{
    StreamOptions o = test::SmallOptions();
    o.faults.silenceSeconds = 1.0;
    o.faults.silenceAfterSeconds = 0.3;
    RunningServer camera(o);
    StreamClient client(camera.port());
    client.Read(16);
    auto last = Clock::now();
    Clock::duration longest{};
    std::optional<test::ReceivedFrame> afterGap;
    const auto start = Clock::now();
    while (Clock::now() - start < 2s) {
        auto f = client.ReadFrame();
        ASSERT_TRUE(f);
        const auto now = Clock::now();
        if (now - last > longest) {
            longest = now - last;
            afterGap = f;
        }
        last = now;
    }
    EXPECT_GE(longest, 900ms);
    EXPECT_LT(longest, 1500ms);
    ASSERT_TRUE(afterGap);
    // The first video frame after the gap can be decoded on its own.
    if (afterGap->header.kind() == lv::kMediaVideo) {
        EXPECT_FALSE(afterGap->header.notDecodable());
    }
}

TEST(StreamServer, RefusedPortThenListening)
{
    StreamOptions o = test::SmallOptions();
    o.faults.refuseSeconds = 1.0;
    RunningServer camera(o);
    StreamClient early(camera.port(), 500);
    EXPECT_FALSE(early.connected());
    EXPECT_EQ(early.error(), ECONNREFUSED);
    std::this_thread::sleep_for(1300ms);
    StreamClient later(camera.port());
    ASSERT_TRUE(later.connected());
    EXPECT_EQ(later.Read(16), HelloOf(o));
}

TEST(StreamServer, NeverListensWhenRefusing)
{
    StreamOptions o = test::SmallOptions();
    o.faults.refuse = true;
    RunningServer camera(o);
    StreamClient client(camera.port(), 500);
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(client.error(), ECONNREFUSED);
}

TEST(StreamServer, RebootDropsTheClientAndRefusesNewOnesForTheDowntime)
{
    RunningServer camera(test::SmallOptions());
    StreamClient client(camera.port());
    ASSERT_EQ(client.Read(16).size(), 16u);
    const auto rebootAt = Clock::now();
    camera.state().reboot(1500);
    EXPECT_TRUE(client.ClosedWithin(500));

    StreamClient during(camera.port());
    ASSERT_TRUE(during.connected());
    EXPECT_TRUE(during.Read(16, 500).empty());
    EXPECT_TRUE(during.ClosedWithin(500));

    std::this_thread::sleep_until(rebootAt + 1700ms);
    StreamClient after(camera.port());
    EXPECT_EQ(after.Read(16), HelloOf(camera.options()));
}

TEST(StreamServer, TakesANewClientWhenTheOldOneLeaves)
{
    RunningServer camera(test::SmallOptions());
    for (int i = 0; i < 3; ++i) {
        StreamClient client(camera.port());
        EXPECT_EQ(client.Read(16), HelloOf(camera.options())) << "client " << i;
        ASSERT_TRUE(client.ReadFrame());
    }
    const auto end = Clock::now() + 2s;
    while (camera.server().clientsServed() < 3 && Clock::now() < end)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(camera.server().clientsServed(), 3);
}

TEST(StreamServer, CorruptsEveryNthVideoPayloadBehindAGoodHeader)
{
    StreamOptions o = test::SmallOptions();
    o.audio = false;
    o.faults.corruptEvery = 2;
    RunningServer camera(o);
    StreamClient client(camera.port());
    client.Read(16);
    for (int i = 0; i < 6; ++i) {
        auto f = client.ReadFrame();
        ASSERT_TRUE(f);
        const EncodedFrame& sent = camera.video().frame(LookState(1, 1), i);
        ASSERT_EQ(f->payload.size(), sent.bytes.size());
        EXPECT_EQ(f->header.notDecodable(), !sent.key);
        EXPECT_EQ(f->payload == sent.bytes, i % 2 == 0) << "video frame " << i;
    }
}

TEST(StreamServer, StopsPromptlyWithAClientConnected)
{
    auto camera = std::make_unique<RunningServer>(test::SmallOptions());
    StreamClient client(camera->port());
    ASSERT_EQ(client.Read(16).size(), 16u);
    EXPECT_LT(camera->Stop(), 500);
    EXPECT_TRUE(client.ClosedWithin(1000));
}

TEST(StreamServer, ClientThatStopsReadingDoesNotHoldTheCamera)
{
    auto camera = std::make_unique<RunningServer>(test::SmallOptions());
    StreamClient client(camera->port());
    int small = 4096;
    ::setsockopt(client.socket(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::this_thread::sleep_for(1500ms);   // the camera's send buffer fills up
    EXPECT_LT(camera->Stop(), 500);
}

}  // namespace
}  // namespace camsim
