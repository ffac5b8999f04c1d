// The stream connection over real sockets against a scripted camera: retries, the silence
// limit, hostile input, the dead-pixel pause, and how fast the object goes after Disconnect.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/base/thread_keeper.h"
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

constexpr uint16_t kH264 = 0x0108;

Bytes Hello() { return HelloBytes({8, 4, 21, 1}, 320, 240, kH264); }
Bytes Video(uint8_t kind = 0x80) { return FrameBytes(kind, Bytes(64, 0x42)); }

int64_t Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

class StreamConnection : public test::StreamFixture {
protected:
    void TearDown() override
    {
        if (auto s = g_pCameraStream.load())
            s->Stop();
        EXPECT_TRUE(WaitUntil([] { return ThreadKeeper::Instance().Reap() == 0; }, 3000));
        test::StreamFixture::TearDown();
    }

    // Starts a stream connection to the camera and publishes it, as Connect does.
    std::weak_ptr<CIPCameraStream> Open(const FakeCamera& camera, uint16_t port = 0)
    {
        auto stream = std::make_shared<CIPCameraStream>(camera.ip(), port ? port : camera.streamPort(), 0);
        g_pCameraStream.store(stream);
        EXPECT_TRUE(stream->Start());
        EXPECT_FALSE(stream->Start());
        return stream;
    }
};

TEST_F(StreamConnection, HandshakeShowsTheCameraAndFramesAreDrawn)
{
    FakeCamera camera("127.0.0.2");
    camera.setStreamScript([](FakeCamera::StreamClient& c) {
        c.send(test::Concat({HelloBytes({8, 4, 3, 1}, 1280, 720, kH264), test::Le32(0), test::Le32(0),
                             test::Le32(0), Video(), Video()}));
        c.holdOpen();
    });
    auto weak = Open(camera);
    ASSERT_TRUE(WaitUntil([&] { return target.pictures == 2; }, 3000));
    auto stream = weak.lock();
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->m_bConnected, 1);
    EXPECT_EQ(stream->Version(), "8.4.3.1");
    EXPECT_EQ(stream->m_bPTZ, 1);
    dispatcher.drain();
    EXPECT_EQ(netPanel.text(1172), "8.4.3.1");
    EXPECT_EQ(netPanel.text(1224), "DM365 release version.MT9M034.High speed dome");
}

TEST_F(StreamConnection, ReconnectsASecondAfterTheCameraCloses)
{
    FakeCamera camera("127.0.0.3");
    std::atomic<int> scripts{0};
    camera.setStreamScript([&](FakeCamera::StreamClient& c) {
        ++scripts;
        c.send(test::Concat({Hello(), Video()}));
        c.sleepMs(100);   // then close
    });
    auto weak = Open(camera);
    ASSERT_TRUE(WaitUntil([&] { return camera.streamAccepts() >= 1; }, 3000));
    const auto first = camera.lastStreamAccept();
    ASSERT_TRUE(WaitUntil([&] { return camera.streamAccepts() >= 2; }, 3000));
    const auto gap = Ms(camera.lastStreamAccept() - first);
    EXPECT_GE(gap, 1000);   // 100 ms of connection, then the retry pause
    EXPECT_LE(gap, 1700);
    EXPECT_GE(target.pictures, 1);
}

TEST_F(StreamConnection, HostileInputEndsTheConnectionAndVideoResumes)
{
    struct Case {
        const char* name;
        Bytes bad;
    };
    const Case cases[] = {
        {"garbage", Bytes(4096, 0xFF)},
        {"oversized frame", FrameBytes(0, Bytes(100, 1), static_cast<int64_t>(kMaxFramePayload) + 1)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeCamera camera("127.0.0.4");
        camera.setStreamScript([&](FakeCamera::StreamClient& c) {
            if (c.send(test::Concat({Hello(), Video(), k.bad})))
                c.holdOpen();
        });
        target.pictures = 0;
        auto weak = Open(camera);
        ASSERT_TRUE(WaitUntil([&] { return camera.streamAccepts() >= 2; }, 3000));
        ASSERT_TRUE(WaitUntil([&] { return target.pictures >= 2; }, 3000));
        weak.lock()->Stop();
        ASSERT_TRUE(WaitUntil([&] { return weak.expired(); }, 1000));
    }
}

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
        g_dpcActive = dpcActive;
        target.pictures = 0;
        const auto start = Clock::now();
        auto weak = Open(camera);
        if (dpcActive) {
            ASSERT_TRUE(WaitUntil([&] { return target.pictures >= 2; }, 9000));
            EXPECT_EQ(camera.streamAccepts(), 1);
            EXPECT_EQ(weak.lock()->m_bConnected, 1);
        } else {
            ASSERT_TRUE(WaitUntil([&] { return camera.streamAccepts() >= 2; }, 9000));
            const auto after = Ms(camera.lastStreamAccept() - start);
            EXPECT_GE(after, 5900);   // 5 s of silence, then the second's pause
            EXPECT_LE(after, 7500);
        }
        g_dpcActive = false;
        weak.lock()->Stop();
        ASSERT_TRUE(WaitUntil([&] { return weak.expired(); }, 1000));
    }
}

TEST_F(StreamConnection, ARefusingCameraIsRetriedUntilDisconnect)
{
    FakeCamera camera("127.0.0.6");
    auto weak = Open(camera, test::RefusingPort(camera.ip()));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(weak.lock()->m_bConnected, 0);
    weak.lock()->Stop();
    const auto stopped = Clock::now();
    ASSERT_TRUE(WaitUntil([&] { return weak.expired(); }, 1000));
    EXPECT_LT(Ms(Clock::now() - stopped), 300);
    EXPECT_EQ(g_pCameraStream.load(), nullptr);
}

TEST_F(StreamConnection, DisconnectWhileStreamingEndsTheThreadAtOnce)
{
    FakeCamera camera("127.0.0.7");
    camera.setStreamScript([](FakeCamera::StreamClient& c) {
        c.send(test::Concat({Hello(), Video(0)}));
        while (c.sleepMs(20) && c.send(Video())) {
        }
    });
    auto weak = Open(camera);
    ASSERT_TRUE(WaitUntil([&] { return target.pictures >= 5; }, 3000));
    testing::internal::CaptureStdout();
    if (auto stream = weak.lock()) {
        stream->m_bRun = 0;   // what the panel's Disconnect writes, without a wake-up
        stream->m_bConnected = 0;
    }
    const auto stopped = Clock::now();
    const bool gone = WaitUntil([&] { return weak.expired(); }, 1000);
    // The destructor runs just after the last pointer lets go; the thread has ended after it.
    const bool joined = WaitUntil([] { return ThreadKeeper::Instance().Reap() == 0; }, 1000);
    const std::string traces = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(joined);
    ASSERT_TRUE(gone);
    EXPECT_LT(Ms(Clock::now() - stopped), 300);
    EXPECT_EQ(g_pCameraStream.load(), nullptr);
    EXPECT_NE(traces.find("CIPCameraStream::~CIPCameraStream\n"), std::string::npos);
    EXPECT_TRUE(WaitUntil([&] { return !camera.streamClientConnected(); }, 1000));
}

TEST_F(StreamConnection, AUserHoldingTheObjectKeepsItValidAfterItsThreadEnds)
{
    FakeCamera camera("127.0.0.8");
    camera.setStreamScript([](FakeCamera::StreamClient& c) {
        c.send(test::Concat({Hello(), Video()}));
        c.holdOpen();
    });
    auto weak = Open(camera);
    ASSERT_TRUE(WaitUntil([&] { return target.pictures >= 1; }, 3000));
    std::shared_ptr<CIPCameraStream> held = g_pCameraStream.load();
    held->Stop();
    ASSERT_TRUE(WaitUntil([] { return ThreadKeeper::Instance().Reap() == 0; }, 1000));
    EXPECT_EQ(g_pCameraStream.load(), nullptr);
    EXPECT_EQ(held->Version(), "8.4.21.1");
    EXPECT_EQ(held->m_bConnected, 0);
    held.reset();
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace lv
