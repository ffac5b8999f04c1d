#include <gtest/gtest.h>

#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <future>
#include <optional>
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

// The camera stamps every frame with its capture time; a frame cannot leave before that time,
// and the stamps advance by one period per frame unless the camera fell more than a second
// behind (a starved machine) and started again at the present time. Pacing is checked on these
// stamps: when the frames happen to arrive here depends on the machine, not on the camera.
constexpr uint32_t kVideoPeriodMs = 40;    // 25 frames per second
constexpr uint32_t kSpeechPeriodMs = 128;
constexpr uint32_t kCatchUpGapMs = 1000;   // the most a camera owes before it starts again

// What a client sees first: the hello, then video from a key frame on, decodable video whose
// bit 7 is clear exactly on the decoder's key pictures, and a speech frame of 512 bytes every
// 128 ms between the video frames.
TEST(StreamServer, SendsHelloThenVideoAndSpeechInRealTime)
{
    RunningServer camera(test::SmallOptions());
    const auto connecting = Clock::now();
    StreamClient client(camera.port());
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(client.Read(lv::kStreamHelloSize), HelloOf(camera.options()));

    test::Decoder decoder(VideoCodec::kH264);
    constexpr int kVideoFrames = 30;   // 1.2 s of video: three GOPs
    int video = 0, speech = 0, keys = 0;
    int64_t lastCounter = -1;
    std::optional<uint32_t> lastTime, lastVideoTime, lastSpeechTime;
    while (video < kVideoFrames) {
        auto f = client.ReadFrame();
        ASSERT_TRUE(f) << "after " << video << " video and " << speech << " speech frames";
        EXPECT_EQ(f->headerBytes[1] | f->headerBytes[2] | f->headerBytes[3], 0);
        const uint32_t t = f->timeMs();
        if (lastTime) {
            // Video goes first when both are due at once, so frames leave in the order of their
            // stamps and every speech frame sits between the video frames of its time.
            EXPECT_GE(t, *lastTime) << "frames leave in the order of their capture times";
        } else {
            EXPECT_EQ(f->header.kind(), lv::kMediaVideo) << "video comes first";
        }
        lastTime = t;

        if (f->header.kind() == lv::kMediaSpeech) {
            EXPECT_EQ(f->header.kindByte, 1);
            EXPECT_EQ(f->payload.size(), 512u);
            if (lastSpeechTime) {
                const uint32_t step = t - *lastSpeechTime;
                EXPECT_TRUE(step == kSpeechPeriodMs || step > kCatchUpGapMs) << "speech step " << step;
            } else {
                EXPECT_EQ(t, 0u) << "the first speech frame goes out at once";
            }
            lastSpeechTime = t;
            ++speech;
            continue;
        }
        ASSERT_EQ(f->header.kind(), lv::kMediaVideo);
        bool startedAgain = false;
        if (lastVideoTime) {
            const uint32_t step = t - *lastVideoTime;
            startedAgain = step > kCatchUpGapMs;
            EXPECT_TRUE(step == kVideoPeriodMs || startedAgain) << "video step " << step;
        } else {
            EXPECT_EQ(t, 0u) << "the first video frame goes out at once";
        }
        lastVideoTime = t;
        if (video == 0 || startedAgain) {
            EXPECT_FALSE(f->header.notDecodable()) << "video frame " << video << " must be a key frame";
        }
        const AVFrame* pic = decoder.Decode(f->payload);
        ASSERT_NE(pic, nullptr) << "video frame " << video;
        EXPECT_EQ(test::IsKeyPicture(pic), !f->header.notDecodable()) << "video frame " << video;
        keys += f->header.notDecodable() ? 0 : 1;
        const int64_t counter = test::ReadFrameCounter(pic);
        if (!startedAgain) {
            EXPECT_EQ(counter, (lastCounter + 1) % camera.video().loopFrames()) << "video frame " << video;
        }
        lastCounter = counter;
        ++video;
    }
    // Nothing leaves before its time: the last video frame was captured 1160 ms into the
    // connection, which began after this client started connecting.
    EXPECT_GE(Clock::now() - connecting, std::chrono::milliseconds(*lastVideoTime));
    // Over 1160 ms at least nine speech frames fall due, however often the camera caught up.
    EXPECT_GE(speech, 9);
    EXPECT_GE(keys, 3);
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

// The state the control port changes on 1:84 and 1:83 shows in the next video frame the camera
// sends: it leaves the old look at once for the new look's next key frame, skipping the rest of
// the old GOP. Frames already sent may still be on their way, however many the machine let pile
// up, so the test reads until the new look arrives. Each frame is told apart by its bytes as a
// frame of one look's loop; some predicted frames are the same in two looks, and count as the
// old look's until the new look shows.
TEST(StreamServer, FilterAndLightsChangeTheLivePicture)
{
    StreamOptions o = test::SmallOptions();
    o.audio = false;
    o.reaction.irRedDelta = 30;
    o.reaction.lightDelta = 25;
    RunningServer camera(o);
    const VideoLibrary& library = camera.video();
    const int loop = library.loopFrames();
    const int gop = 10;
    const int dark = LookState(1, 1), filtered = LookState(0, 1), lit = LookState(0, 0);
    for (const auto& [a, b] : {std::pair(dark, filtered), std::pair(filtered, lit)})
        for (int i = 0; i < loop; i += gop)
            ASSERT_NE(library.frame(a, i).bytes, library.frame(b, i).bytes) << "looks " << a << " and " << b << " key " << i;

    StreamClient client(camera.port());
    client.Read(16);
    test::Decoder decoder(VideoCodec::kH264);
    struct Seen {
        int look = -1, index = -1;
        uint32_t timeMs = 0;
        int red = 0, luma = 0;
    };
    // The next frame, as the frame of the first of `looks` whose loop holds it.
    auto next = [&](std::initializer_list<int> looks, Seen* seen) {
        auto f = client.ReadFrame();
        ASSERT_TRUE(f);
        const AVFrame* pic = decoder.Decode(f->payload);
        ASSERT_NE(pic, nullptr);
        *seen = {-1, -1, f->timeMs(), test::MeasureRed(pic), test::MeasureLuma(pic)};
        for (int look : looks)
            for (int i = 0; i < loop && seen->look < 0; ++i)
                if (library.frame(look, i).bytes == f->payload)
                    seen->look = look, seen->index = i;
        ASSERT_GE(seen->look, 0) << "a frame of neither look";
    };
    // Two loops of frames are far more than can be on their way at once.
    const int within = 2 * loop;

    Seen last;
    ASSERT_NO_FATAL_FAILURE(next({dark}, &last));
    // Each change moves one of the two switches. The first two are checked on the picture; the
    // others are made only until one change has been seen in the middle of a GOP, where a
    // camera that waited for its next key frame would show it by not skipping any.
    struct Change {
        std::atomic<int>* state;
        int value, look;
    } changes[] = {
        {&camera.state().irCut, 0, filtered},  {&camera.state().lightOff, 0, lit},
        {&camera.state().lightOff, 1, filtered}, {&camera.state().irCut, 1, dark},
        {&camera.state().irCut, 0, filtered},  {&camera.state().lightOff, 0, lit},
    };
    int midGop = 0;
    for (size_t c = 0; c < std::size(changes) && (c < 2 || midGop == 0); ++c) {
        SCOPED_TRACE(testing::Message() << "change " << c << " to look " << changes[c].look);
        const Change& change = changes[c];
        const int from = last.look;
        *change.state = change.value;
        Seen first;
        for (int i = 0; i < within; ++i) {
            ASSERT_NO_FATAL_FAILURE(next({from, change.look}, &first));
            if (first.look == change.look)
                break;
            const bool caughtUp = first.timeMs - last.timeMs > kCatchUpGapMs;
            EXPECT_TRUE(first.index == (last.index + 1) % loop || caughtUp) << "after frame " << last.index;
            last = first;
        }
        ASSERT_EQ(first.look, change.look) << "not within " << within << " frames";

        // Entered at once: the very next frame by the camera's clock, and the new look's first
        // key frame at or after where the old look stopped.
        EXPECT_TRUE(library.frame(first.look, first.index).key);
        EXPECT_EQ(first.index, (last.index + gop) / gop * gop % loop) << "after frame " << last.index;
        const uint32_t step = first.timeMs - last.timeMs;
        EXPECT_TRUE(step == kVideoPeriodMs || step > kCatchUpGapMs) << "step " << step;
        midGop += last.index % gop != gop - 1 ? 1 : 0;

        // The picture as received against the same frame of the old look: the scene moves
        // from frame to frame, the look is all that differs between these two.
        test::Decoder fresh(VideoCodec::kH264);
        const AVFrame* old = fresh.Decode(library.frame(from, first.index).bytes);
        ASSERT_NE(old, nullptr);
        const int oldRed = test::MeasureRed(old), oldLuma = test::MeasureLuma(old);
        if (c == 0) {
            EXPECT_NEAR(first.red - oldRed, 30, 4);
            EXPECT_NEAR(first.luma, oldLuma, 3);
            EXPECT_GT(std::abs(first.red - oldRed) / double(oldRed), 0.08);
        } else if (c == 1) {
            EXPECT_NEAR(first.luma - oldLuma, 25, 4);
        }
        last = first;
    }
    EXPECT_GE(midGop, 1) << "no change came in the middle of a GOP";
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

// --fault-stream-on: the fault waits for its control message, strikes the connection then up
// and every connection after it at once.
TEST(StreamServer, AnAimedFaultWaitsForItsMessageAndStrikesEveryConnectionAfter)
{
    StreamOptions o = test::SmallOptions();
    o.faults.closeMidFrameAfter = 0;
    o.faults.strikeOn = std::make_pair(1, 83);
    RunningServer camera(o);
    {
        StreamClient client(camera.port());
        client.Read(16);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(client.ReadFrame()) << i;
        camera.state().noteReceived(1, 84);
        ASSERT_TRUE(client.ReadFrame());
        camera.state().noteReceived(1, 83);
        bool closed = false;
        for (int i = 0; i < 3 && !closed; ++i)
            closed = !client.ReadFrame();
        EXPECT_TRUE(closed);
    }
    StreamClient next(camera.port());
    EXPECT_EQ(next.Read(16).size(), 16u);
    EXPECT_FALSE(next.ReadFrame());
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
    EXPECT_EQ(client.Read(lv::kMaxFramePayload).size(), lv::kMaxFramePayload);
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
    auto rest = client.Read(len);
    EXPECT_EQ(rest.size(), len / 2);
    EXPECT_TRUE(client.ClosedWithin(test::kPatienceMs));
}

// A dripping or splitting camera waits after every piece, so byte i of the stream cannot arrive
// before (i / piece) gaps have passed since the client began connecting. That holds however
// late this client reads; a camera that sends larger pieces or skips the gaps breaks it.
void ExpectPacedInPieces(StreamClient& client, Clock::time_point connecting, size_t bytes, size_t piece,
                         std::chrono::microseconds gap, std::vector<uint8_t>* got)
{
    uint8_t buf[4096];
    while (got->size() < bytes) {
        const long n = client.RecvOnce(buf, std::min(sizeof buf, bytes - got->size()));
        ASSERT_GT(n, 0);
        got->insert(got->end(), buf, buf + n);
        const size_t lastByte = got->size() - 1;
        ASSERT_GE(Clock::now() - connecting, static_cast<int64_t>(lastByte / piece) * gap)
            << "byte " << lastByte << " came too soon";
    }
}

TEST(StreamServer, DripsOneByteAtATime)
{
    StreamOptions o = test::SmallOptions();
    o.faults.drip = true;
    o.faults.dripBytes = 64;
    o.faults.dripGapUs = 5000;
    RunningServer camera(o);
    const auto connecting = Clock::now();
    StreamClient client(camera.port());
    std::vector<uint8_t> got;
    ASSERT_NO_FATAL_FAILURE(ExpectPacedInPieces(client, connecting, 64, 1, 5ms, &got));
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
    const auto connecting = Clock::now();
    StreamClient client(camera.port());
    std::vector<uint8_t> got;
    ASSERT_NO_FATAL_FAILURE(ExpectPacedInPieces(client, connecting, 2000, 100, 2ms, &got));
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 16), HelloOf(o));
}

// A second of silence 0.3 s into the connection, by the camera's clock; after it the video
// starts again at a key frame that a decoder can take up on its own, whether speech or video
// comes first after the gap.
TEST(StreamServer, GoesSilentThenResumesAtAKeyFrame)
{
    StreamOptions o = test::SmallOptions();
    o.faults.silenceSeconds = 1.0;
    o.faults.silenceAfterSeconds = 0.3;
    RunningServer camera(o);
    StreamClient client(camera.port());
    client.Read(16);

    // Frames follow each other by at most a video period, so the first larger step is the gap.
    std::optional<uint32_t> before, after;
    uint32_t last = 0;
    std::optional<test::ReceivedFrame> resumed;
    for (int i = 0; i < 200 && !resumed; ++i) {
        auto f = client.ReadFrame();
        ASSERT_TRUE(f) << "frame " << i;
        const uint32_t t = f->timeMs();
        if (i > 0 && !after && t - last > 500) {
            before = last;
            after = t;
        }
        last = t;
        if (after && f->header.kind() == lv::kMediaVideo)
            resumed = f;
    }
    ASSERT_TRUE(after) << "no gap in the frames' capture times";
    EXPECT_LT(*before, 300u) << "nothing is captured during the silence";
    EXPECT_GE(*after, 1300u) << "the silence lasts its second";
    ASSERT_TRUE(resumed) << "no video after the gap";
    EXPECT_FALSE(resumed->header.notDecodable());
    test::Decoder fresh(VideoCodec::kH264);
    const AVFrame* pic = fresh.Decode(resumed->payload);
    ASSERT_NE(pic, nullptr) << "the first video frame after the gap decodes on its own";
    EXPECT_TRUE(test::IsKeyPicture(pic));
}

// Refused for the first second, listening afterwards: the test keeps trying until it gets in,
// and never before that second has passed.
TEST(StreamServer, RefusedPortThenListening)
{
    StreamOptions o = test::SmallOptions();
    o.faults.refuseSeconds = 1.0;
    // The refusal counts from when the camera begins serving, some time after this.
    const auto starting = Clock::now();
    RunningServer camera(o);
    StreamClient early(camera.port(), 500);
    EXPECT_FALSE(early.connected());
    EXPECT_EQ(early.error(), ECONNREFUSED);

    std::optional<StreamClient> later;
    for (const auto giveUp = Clock::now() + 20s; Clock::now() < giveUp;) {
        later.emplace(camera.port());
        if (later->connected()) {
            EXPECT_GE(Clock::now() - starting, 1000ms) << "listening before the second passed";
            break;
        }
        EXPECT_EQ(later->error(), ECONNREFUSED);
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(later && later->connected()) << "still refused after 20 s";
    EXPECT_EQ(later->Read(16), HelloOf(o));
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

// The downtime is a minute here, so no client the test makes can fall after it by chance; the
// test then ends it itself and the next client is served.
TEST(StreamServer, RebootDropsTheClientAndRefusesNewOnesForTheDowntime)
{
    RunningServer camera(test::SmallOptions());
    StreamClient client(camera.port());
    ASSERT_EQ(client.Read(16).size(), 16u);
    camera.state().reboot(60000);
    EXPECT_TRUE(client.ClosedWithin(test::kPatienceMs));

    for (int i = 0; i < 2; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(300ms);   // still refused a while into the downtime
        StreamClient during(camera.port());
        ASSERT_TRUE(during.connected());
        EXPECT_TRUE(during.Read(16).empty()) << "client " << i;
        EXPECT_TRUE(during.ClosedWithin(test::kPatienceMs)) << "client " << i;
    }

    camera.state().rebootUntilMs = CameraState::NowMs();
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
    // The third session ends when the camera notices its client left, a little later.
    const auto giveUp = Clock::now() + 20s;
    while (camera.server().clientsServed() < 3 && Clock::now() < giveUp)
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

// Stops the camera on a thread of its own and waits, generously, for it to finish. A camera
// that does not stop is then freed by the client leaving and taking what is stuck on its way,
// so the test ends and says so instead of hanging.
bool StopsWhileTheClientStays(RunningServer& camera, const StreamClient& client)
{
    std::promise<void> stopped;
    std::future<void> done = stopped.get_future();
    std::thread stopper([&] {
        camera.Stop();
        stopped.set_value();
    });
    const bool inTime = done.wait_for(std::chrono::milliseconds(test::kPatienceMs)) == std::future_status::ready;
    if (!inTime) {
        ::shutdown(client.socket(), SHUT_WR);
        uint8_t drain[65536];
        while (done.wait_for(1ms) != std::future_status::ready)
            ::recv(client.socket(), drain, sizeof drain, MSG_DONTWAIT);
    }
    stopper.join();
    return inTime;
}

TEST(StreamServer, StopsWithAClientConnected)
{
    RunningServer camera(test::SmallOptions());
    StreamClient client(camera.port());
    ASSERT_EQ(client.Read(16).size(), 16u);
    EXPECT_TRUE(StopsWhileTheClientStays(camera, client)) << "the connected client held the camera";
    EXPECT_TRUE(client.ClosedWithin(test::kPatienceMs));
}

// The camera's end of a client's connection: the camera runs in this process, so it is the
// socket here whose peer is the client.
int CameraSideOf(const StreamClient& client)
{
    sockaddr_in mine{}, addr{}, peer{};
    socklen_t len = sizeof mine;
    if (::getsockname(client.socket(), reinterpret_cast<sockaddr*>(&mine), &len) != 0)
        return -1;
    for (int fd = 0; fd < 4096; ++fd) {
        len = sizeof addr;
        if (fd == client.socket() || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
            addr.sin_family != AF_INET)
            continue;
        len = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 && peer.sin_port == mine.sin_port)
            return fd;
    }
    return -1;
}

TEST(StreamServer, ClientThatStopsReadingDoesNotHoldTheCamera)
{
    RunningServer camera(test::SmallOptions());
    StreamClient client(camera.port());
    ASSERT_EQ(client.Read(16).size(), 16u);
    // Small buffers at both ends, so that the camera is stuck in a send within a few frames.
    // The test waits until the camera's socket takes no more and nothing has joined what it
    // holds for several frame periods: the camera is then inside a send that cannot finish.
    const int cameraSide = CameraSideOf(client);
    ASSERT_GE(cameraSide, 0);
    int small = 4096;
    ::setsockopt(client.socket(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ::setsockopt(cameraSide, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    int held = -1, unchanged = 0;
    for (const auto giveUp = Clock::now() + 20s; unchanged < 6 && Clock::now() < giveUp;) {
        std::this_thread::sleep_for(50ms);
        pollfd pfd{cameraSide, POLLOUT, 0};
        int now = -1;
        const bool full = ::poll(&pfd, 1, 0) == 0 && ::ioctl(cameraSide, SIOCOUTQ, &now) == 0;
        unchanged = full && now == held ? unchanged + 1 : 0;
        held = now;
    }
    ASSERT_EQ(unchanged, 6) << "the camera's socket never filled up";
    EXPECT_TRUE(StopsWhileTheClientStays(camera, client)) << "the stuck send held the camera";
}

}  // namespace
}  // namespace camsim
