// The stream connection's thread over real sockets against a scripted camera: retries, the
// silence limit, hostile input, the dead-pixel pause, why each attempt ended, and how fast the
// thread ends when told to.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "base/thread_keeper.h"
#include "fake_camera.h"
#include "stream/camera_stream.h"
#include "stream_test_support.h"

namespace lv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Bytes;
using test::FakeCamera;
using test::FrameBytes;
using test::HelloBytes;
using test::WaitUntil;

// Hello flags; the session tests show 0x0108 gives codec 264, while 0x0008 or 0x0100 alone give 0.
constexpr uint16_t kH264 = 0x0108;
// Generous: these say "it happens", not how fast; timings are the benchmarks' business.
constexpr int kLongWaitMs = 20000;

Bytes Hello() { return HelloBytes({8, 4, 21, 1}, 320, 240, kH264); }
// Kind 0x80 frames are drawn but not decoded until a kind 0 frame arrives, so each one still
// counts as a picture.
Bytes Video(uint8_t kind = 0x80) { return FrameBytes(kind, Bytes(64, 0x42)); }

int64_t Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

class StreamConnection : public test::StreamFixture {
protected:
    // Stop first so the thread leaves its loop, then StopAll joins it. The shared_ptr is dropped
    // only after that, so the object outlives its thread.
    void TearDown() override
    {
        if (m_stream)
            m_stream->Stop();
        EXPECT_TRUE(threads.StopAll());
        m_stream.reset();
        test::StreamFixture::TearDown();
    }

    // Starts a stream connection's thread to the camera, as its session does.
    CIPCameraStream& Open(const FakeCamera& camera, uint16_t port = 0)
    {
        // Port 0 means the camera's own stream port. The run lambda holds a shared_ptr. The stop
        // callback holds only a weak_ptr, so the keeper never keeps the stream alive; once it is
        // gone the lock fails and stop does nothing.
        m_stream = std::make_shared<CIPCameraStream>(camera.ip(), port ? port : camera.streamPort(), 0, link, sinks());
        std::weak_ptr<CIPCameraStream> weak = m_stream;
        EXPECT_TRUE(threads.Launch("stream", [s = m_stream] { s->Run(); }, [weak] {
            if (auto s = weak.lock())
                s->Stop();
        }));
        return *m_stream;
    }
    // True once Reap reports no thread left.
    bool ThreadEnded(int timeoutMs = kLongWaitMs)
    {
        return WaitUntil([this] { return threads.Reap() == 0; }, timeoutMs);
    }

    ThreadKeeper threads;
    std::shared_ptr<CIPCameraStream> m_stream;
};

// Type 3 is a dome, so a preamble follows the hello: three zero words, whose count of 0 means no
// entries. Then come two video frames. With the camera still streaming, no end is recorded.
TEST_F(StreamConnection, HandshakeReportsTheCameraAndFramesAreDrawn)
{
    FakeCamera camera("127.0.0.2");
    camera.setStreamScript([](FakeCamera::StreamClient& c) {
        c.send(test::Concat({HelloBytes({8, 4, 3, 1}, 1280, 720, kH264), test::Le32(0), test::Le32(0),
                             test::Le32(0), Video(), Video()}));
        c.keepStreaming();
    });
    CIPCameraStream& stream = Open(camera);
    ASSERT_TRUE(WaitUntil([&] { return target.pictures == 2; }, kLongWaitMs));
    EXPECT_EQ(stream.m_bConnected, 1);
    EXPECT_EQ(stream.Version(), "8.4.3.1");
    EXPECT_EQ(stream.m_bPTZ, 1);
    EXPECT_EQ(link.handshakes, 1);
    ASSERT_EQ(link.Identities().size(), 1u);
    EXPECT_EQ(link.Identities()[0].description, "DM365 release version.MT9M034.High speed dome");
    EXPECT_TRUE(link.Ends().empty());
}

// The script only records the time and returns, which closes the connection.
TEST_F(StreamConnection, AttemptsComeASecondApartForAsLongAsItRuns)
{
    // A camera that accepts and closes at once: every attempt fails at the hello.
    FakeCamera camera("127.0.0.3");
    std::mutex mutex;
    std::vector<Clock::time_point> accepts;
    camera.setStreamScript([&](FakeCamera::StreamClient&) {
        std::lock_guard lock(mutex);
        accepts.push_back(Clock::now());
    });
    Open(camera);
    ASSERT_TRUE(WaitUntil([&] { return camera.streamAccepts() >= 4; }, kLongWaitMs));
    std::lock_guard lock(mutex);
    // Never faster than the pause between attempts (a slow machine only makes it slower).
    for (size_t i = 1; i < accepts.size(); ++i)
        EXPECT_GE(Ms(accepts[i] - accepts[i - 1]), 950) << "attempt " << i;
    // first is false because the connection never came up.
    const auto ends = link.Ends();
    ASSERT_GE(ends.size(), 3u);
    EXPECT_FALSE(ends[0].first);
    EXPECT_EQ(ends[0].second, "camera closed the stream before its hello");
}

// The script sends one frame, then returns after 100 ms, which closes the connection.
TEST_F(StreamConnection, ReconnectsAfterTheCameraCloses)
{
    FakeCamera camera("127.0.0.3");
    camera.setStreamScript([&](FakeCamera::StreamClient& c) {
        c.send(test::Concat({Hello(), Video()}));
        c.sleepMs(100);   // then close
    });
    Open(camera);
    ASSERT_TRUE(WaitUntil([&] { return camera.streamAccepts() >= 2; }, kLongWaitMs));
    EXPECT_GE(target.pictures, 1);
    ASSERT_TRUE(WaitUntil([&] { return !link.Ends().empty(); }, kLongWaitMs));
    EXPECT_TRUE(link.Ends()[0].first);   // it had been up
    EXPECT_EQ(link.Ends()[0].second, "camera closed the stream");
}

// Both inputs end in the same reason. Read as a header, the 0xFF garbage carries an all-ones
// length, which is beyond the buffer like the declared oversize. At least two pictures over at
// least two accepts show video resumed on a new connection. holdOpen runs only if the send
// succeeded.
TEST_F(StreamConnection, HostileInputEndsTheConnectionAndVideoResumes)
{
    struct Case {
        const char* name;
        Bytes bad;
        const char* reason;
    };
    const Case cases[] = {
        {"garbage", Bytes(4096, 0xFF), "camera sent a frame too large for the receive buffer"},
        {"oversized frame", FrameBytes(0, Bytes(100, 1), static_cast<int64_t>(kMaxFramePayload) + 1),
         "camera sent a frame too large for the receive buffer"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeCamera camera("127.0.0.4");
        camera.setStreamScript([&](FakeCamera::StreamClient& c) {
            if (c.send(test::Concat({Hello(), Video(), k.bad})))
                c.holdOpen();
        });
        target.pictures = 0;
        CIPCameraStream& stream = Open(camera);
        ASSERT_TRUE(WaitUntil([&] { return camera.streamAccepts() >= 2; }, kLongWaitMs));
        ASSERT_TRUE(WaitUntil([&] { return target.pictures >= 2; }, kLongWaitMs));
        ASSERT_FALSE(link.Ends().empty());
        EXPECT_EQ(link.Ends()[0].second, k.reason);
        stream.Stop();
        ASSERT_TRUE(ThreadEnded());
        m_stream.reset();
    }
}

// The camera sends one frame, then falls silent for 6.5 s. Without dead-pixel work the 5 s limit
// ends the connection, and after the one-second pause a second accept follows at least 5900 ms
// after the start. With it, the one connection lives and the late frame is drawn.
TEST_F(StreamConnection, SilenceEndsTheConnectionUnlessDeadPixelWorkRuns)
{
    for (bool dpcActive : {false, true}) {
        SCOPED_TRACE(dpcActive);
        FakeCamera camera("127.0.0.5");
        camera.setStreamScript([](FakeCamera::StreamClient& c) {
            c.send(test::Concat({Hello(), Video()}));
            if (c.sleepMs(6500))
                c.send(Video());
            c.holdOpen();
        });
        link.keepSilent = dpcActive;
        target.pictures = 0;
        const auto start = Clock::now();
        CIPCameraStream& stream = Open(camera);
        if (dpcActive) {
            ASSERT_TRUE(WaitUntil([&] { return target.pictures >= 2; }, kLongWaitMs));
            EXPECT_EQ(camera.streamAccepts(), 1);
            EXPECT_EQ(stream.m_bConnected, 1);
        } else {
            ASSERT_TRUE(WaitUntil([&] { return camera.streamAccepts() >= 2; }, kLongWaitMs));
            // 5 s of silence, then the second's pause; never sooner.
            EXPECT_GE(Ms(camera.lastStreamAccept() - start), 5900);
            ASSERT_FALSE(link.Ends().empty());
            EXPECT_EQ(link.Ends()[0].second, "no data for 5 s");
        }
        // Cleared before Stop, so the next case starts with dead-pixel work idle.
        link.keepSilent = false;
        stream.Stop();
        ASSERT_TRUE(ThreadEnded());
        m_stream.reset();
    }
}

// RefusingPort gives a port that refuses connections. Two recorded ends prove the thread keeps
// retrying, and the connected flag never rises.
TEST_F(StreamConnection, ARefusingCameraIsRetriedUntilStopped)
{
    FakeCamera camera("127.0.0.6");
    const test::RefusingPort refusingPort(camera.ip());
    const uint16_t refusing = refusingPort.port();
    CIPCameraStream& stream = Open(camera, refusing);
    ASSERT_TRUE(WaitUntil([&] { return link.Ends().size() >= 2; }, kLongWaitMs));
    EXPECT_EQ(stream.m_bConnected, 0);
    EXPECT_EQ(link.Ends()[0].second, "stream port " + std::to_string(refusing) + " refused");
    stream.Stop();
    EXPECT_TRUE(ThreadEnded());
}

TEST_F(StreamConnection, NoAddressConnectsNowhere)
{
    // Linux takes 0.0.0.0 for this computer; the loopback guard would stop the test if it tried.
    for (const char* ip : {"0.0.0.0", ""}) {
        SCOPED_TRACE(ip);
        m_stream = std::make_shared<CIPCameraStream>(ip, 9001, 0, link, sinks());
        // No stop callback here, so Stop is called directly below.
        ASSERT_TRUE(threads.Launch("stream", [s = m_stream] { s->Run(); }, {}));
        ASSERT_TRUE(WaitUntil([&] { return !link.Ends().empty(); }, kLongWaitMs));
        EXPECT_EQ(link.Ends().back().second, "no camera address");
        m_stream->Stop();
        ASSERT_TRUE(ThreadEnded());
        m_stream.reset();
    }
}

TEST_F(StreamConnection, StopWhileStreamingEndsTheThreadAndTheConnection)
{
    FakeCamera camera("127.0.0.7");
    // Sends every 20 ms until a send fails, so the script ends once the client goes away.
    camera.setStreamScript([](FakeCamera::StreamClient& c) {
        c.send(test::Concat({Hello(), Video(0)}));
        while (c.sleepMs(20) && c.send(Video())) {
        }
    });
    CIPCameraStream& stream = Open(camera);
    ASSERT_TRUE(WaitUntil([&] { return target.pictures >= 5; }, kLongWaitMs));
    // What Disconnect writes, without the socket's wake-up: the thread still sees it at its next
    // read slice.
    stream.m_bRun = 0;
    // m_bRun is cleared first so the thread stops looping.
    stream.m_bConnected = 0;
    EXPECT_TRUE(ThreadEnded());
    // The camera sees the client's socket closed once the thread ends.
    EXPECT_TRUE(WaitUntil([&] { return !camera.streamClientConnected(); }, kLongWaitMs));
    // The object outlives its thread for whoever holds it, and shows the last identity.
    EXPECT_EQ(stream.Version(), "8.4.21.1");
    EXPECT_EQ(stream.m_bConnected, 0);
    testing::internal::CaptureStdout();
    // Drops the last owner; the thread's own copy went with its reap, so the destructor runs here
    // and leaves its trace.
    m_stream.reset();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("CIPCameraStream::~CIPCameraStream\n"), std::string::npos);
}

}  // namespace
}  // namespace lv
