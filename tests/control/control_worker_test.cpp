// The control connection's worker against a scripted camera: it connects only once the stream
// handshake is done, runs the head queries only for pan/tilt cameras, connects again after the
// stream comes back, and goes with Disconnect.
#include <gtest/gtest.h>

#include <chrono>

#include "app/context.h"
#include "app/base/thread_keeper.h"
#include "app/ui_thread.h"
#include "control/camera_control.h"
#include "fake_camera.h"
#include "fake_surface.h"
#include "message_recorder.h"
#include "stream/camera_connections.h"
#include "stream/camera_stream.h"

namespace lv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Bytes;
using test::FakeCamera;
using test::WaitUntil;

// Converts a steady-clock span to whole milliseconds; duration_cast truncates, so 799.9 ms reads
// as 799.
int64_t Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// Only the third of the four leading bytes varies between tests; it carries the camera type that
// the session checks (see ExpectsDomePreamble and the pan/tilt case below).
Bytes Hello(uint8_t type) { return test::HelloBytes({8, 4, type, 1}, 320, 240, 0x0108); }
Bytes NoPreamble(uint8_t type)
{
    // Types that ExpectsDomePreamble picks get three little-endian zero words, twelve bytes,
    // straight after the hello; every other type gets nothing appended.
    return ExpectsDomePreamble(type) ? test::Concat({test::Le32(0), test::Le32(0), test::Le32(0)}) : Bytes{};
}

// Each test runs against the global session state. The manual dispatcher belongs to the test
// thread, so UI work that the workers post only runs when a test calls drain().
class ControlWorker : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The context is reset before the dispatcher and panels are hooked in, so nothing left by
        // an earlier test reaches this test's surfaces.
        ResetContext();
        SetUiDispatcher(&dispatcher);
        dispatcher.adoptCurrentThread();
        g_netPanel.view = &netPanel;
        g_ptzPanel.view = &ptzPanel;
    }
    void TearDown() override
    {
        // Teardown order: end the session, wait up to 3 s until ThreadKeeper has no threads left,
        // then run the queued UI work, and only then unhook the views and the dispatcher. A worker
        // still running would otherwise post to a dispatcher or view that is gone.
        DisconnectCamera();
        EXPECT_TRUE(WaitUntil([] { return ThreadKeeper::Instance().Reap() == 0; }, 3000));
        dispatcher.drain();
        g_netPanel.view = nullptr;
        g_ptzPanel.view = nullptr;
        SetUiDispatcher(nullptr);
        ResetContext();
    }
    bool Connect(const FakeCamera& camera)
    {
        // The port triple is stream port, control port and a third value of 0.
        return ConnectCamera(camera.ip(), {camera.streamPort(), camera.controlPort(), 0});
    }
    // True only once both globals have been cleared, which happens just before the objects are
    // destroyed.
    bool BothGone() { return !g_pCameraStream.load() && !g_pCameraControl.load(); }

    ManualDispatcher dispatcher;
    test::FakeSurface netPanel;
    test::FakeSurface ptzPanel;
    test::MessageRecorder messages;
};

TEST_F(ControlWorker, ConnectsRightAfterTheStreamHandshakeAndNotBefore)
{
    FakeCamera camera("127.0.0.9");
    std::atomic<int64_t> helloAt{0};
    // The script sleeps 800 ms before the hello; sleepMs returns false when the camera is being
    // shut down, and the script then ends without sending.
    camera.setStreamScript([&](FakeCamera::StreamClient& c) {
        // Before the hello, the stream connection is not up: the control port must stay quiet.
        if (!c.sleepMs(800))
            return;
        // Stored as a raw tick count, because a time_point cannot sit in std::atomic; it is
        // rebuilt from the count below.
        helloAt = Clock::now().time_since_epoch().count();
        c.send(Hello(21));
        c.holdOpen();
    });
    // The progress bar is set to 55 beforehand so the later check for 0 shows that connecting
    // reset it.
    netPanel.setProgress(1253, 55);
    const auto start = Clock::now();
    ASSERT_TRUE(Connect(camera));
    // A second Connect while a session exists returns false and starts nothing.
    EXPECT_FALSE(Connect(camera));   // a second press changes nothing
    ASSERT_TRUE(WaitUntil([&] { return camera.controlAccepts() == 1; }, 3000));
    const auto accepted = Clock::now();
    ASSERT_NE(helloAt.load(), 0);
    const auto sinceHello = accepted - Clock::time_point(Clock::duration(helloAt.load()));
    // At least 800 ms pass after the start, because the control connection waits for the hello the
    // script holds back.
    EXPECT_GE(Ms(accepted - start), 800);
    EXPECT_LE(Ms(sinceHello), 200);   // the next 40 ms pass after the tick is set to 25

    ASSERT_TRUE(WaitUntil([] { return g_pCameraControl.load()->m_bConnected == 1; }, 1000));
    EXPECT_EQ(g_connectState, kConnected);
    dispatcher.drain();
    EXPECT_EQ(netPanel.text(1165), "Connected");
    EXPECT_EQ(netPanel.progress(1253), 0);
    // After a successful connect the control socket's receive time-out stands at 10 s.
    EXPECT_EQ(g_pCameraControl.load()->GetRecvTimeoutMs(), 10000);
}

TEST_F(ControlWorker, WithTheStreamAlreadyUpTheFirstAttemptComesAfterTenPasses)
{
    FakeCamera camera("127.0.0.15");
    // A stream connection that is up without a thread of its own.
    auto stream = std::make_shared<CIPCameraStream>(camera.ip(), camera.streamPort(), 0);
    stream->m_bConnected = 1;
    g_pCameraStream.store(stream);
    auto control = std::make_shared<CIPCameraControl>(camera.ip(), camera.controlPort());
    g_pCameraControl.store(control);
    const auto start = Clock::now();
    ASSERT_TRUE(control->Start());
    ASSERT_TRUE(WaitUntil([&] { return camera.controlAccepts() == 1; }, 2000));
    const auto after = Ms(Clock::now() - start);
    EXPECT_GE(after, 360);   // the counter starts at 15: ten passes of 40 ms
    // The lower bound of 360 allows one 40 ms pass less than the 400 ms of ten passes; 700 allows
    // for scheduling delays.
    EXPECT_LE(after, 700);
    // Stop first, then drop the test's reference, then clear the stream global, so that TearDown's
    // DisconnectCamera and reap find nothing running.
    control->Stop();
    control.reset();
    g_pCameraStream.store(nullptr);
}

TEST_F(ControlWorker, HeadQueriesOnlyForPanTiltCameras)
{
    // Types 3 and 39 are the pan/tilt ones (see `ptz` below); 21 and 2 must get no head queries.
    for (uint8_t type : {uint8_t{3}, uint8_t{21}, uint8_t{39}, uint8_t{2}}) {
        SCOPED_TRACE(int{type});
        FakeCamera camera("127.0.0.10");
        Bytes record(kPtzRecordSize, 0x11);
        camera.setReply(0, 32, record, 1500);
        camera.setReply(0, 101, {0, 0, 101, 0, 0, 0, 12, 0, 2, 5, 0, 0});
        camera.setStreamScript([&](FakeCamera::StreamClient& c) {
            c.send(test::Concat({Hello(type), NoPreamble(type)}));
            c.holdOpen();
        });
        // The label is preset so that an unchanged "0.0" after drain shows no version reached the
        // panel.
        ptzPanel.setText(1257, "0.0");
        ASSERT_TRUE(Connect(camera));
        ASSERT_TRUE(WaitUntil([] { auto c = g_pCameraControl.load(); return c && c->m_bConnected == 1; }, 3000));
        const bool ptz = type == 3 || type == 39;
        if (ptz) {
            ASSERT_TRUE(WaitUntil([&] { return camera.received(0, 101); }, 3000));
            ASSERT_TRUE(WaitUntil([] { return g_pCameraControl.load()->YTVersion() == "2.5"; }, 3000));
            std::array<uint8_t, kPtzRecordSize> copy{};
            // CopyPTZData succeeds only once a record has been received, which here is the
            // 0x11-filled one from the 0:32 reply.
            EXPECT_TRUE(g_pCameraControl.load()->CopyPTZData(copy));
            dispatcher.drain();
            EXPECT_EQ(ptzPanel.text(1257), "2.5");
            const auto seen = camera.controlMessages();
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_EQ(seen[0].cmd, 32);   // the record first, then the version
            EXPECT_EQ(seen[1].cmd, 101);
        } else {
            // Gives a wrongly started query 300 ms to show up in the camera's log before checking
            // that it is empty.
            std::this_thread::sleep_for(300ms);
            EXPECT_TRUE(camera.controlMessages().empty());
            dispatcher.drain();
            EXPECT_EQ(ptzPanel.text(1257), "0.0");
        }
        DisconnectCamera();
        // Each round waits for both objects to go, so the next camera on the same address meets no
        // leftover session.
        ASSERT_TRUE(WaitUntil([&] { return BothGone(); }, 1000));
    }
}

TEST_F(ControlWorker, NoControlConnectionWhileTheStreamPortRefuses)
{
    FakeCamera camera("127.0.0.11");
    // ConnectCamera still returns true when the stream port refuses; the control object is created
    // but must never connect.
    ASSERT_TRUE(ConnectCamera(camera.ip(), {test::RefusingPort(camera.ip()), camera.controlPort(), 0}));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(camera.controlAccepts(), 0);
    // The control object exists but stays unconnected for the whole 1.5 s.
    EXPECT_EQ(g_pCameraControl.load()->m_bConnected, 0);
}

TEST_F(ControlWorker, ReconnectsWithANewSocketAfterTheStreamComesBack)
{
    FakeCamera camera("127.0.0.12");
    std::atomic<int> sessions{0};
    camera.setStreamScript([&](FakeCamera::StreamClient& c) {
        c.send(Hello(21));
        // The first stream session ends its script after 400 ms, which drops the stream; every
        // later session holds the connection open.
        if (++sessions == 1)
            c.sleepMs(400);   // the first stream connection drops
        else
            c.holdOpen();
    });
    ASSERT_TRUE(Connect(camera));
    // Two accepts on the control port show that the worker opened a second control socket after
    // the stream came back.
    ASSERT_TRUE(WaitUntil([&] { return camera.controlAccepts() == 2; }, 4000));
    ASSERT_TRUE(WaitUntil([] { return g_pCameraControl.load()->m_bConnected == 1; }, 1000));
    // The first control socket was closed before the second was opened.
    EXPECT_TRUE(WaitUntil([&] { return camera.controlClientConnected(); }, 1000));
    // A command on the new socket goes through: Reboot returns 0 and the camera logs message 1:42
    // on connection 1, the second one.
    EXPECT_EQ(g_pCameraControl.load()->Reboot(), 0);
    EXPECT_TRUE(WaitUntil([&] { return camera.received(1, 42); }, 1000));
}

TEST_F(ControlWorker, DisconnectEndsBothWithinASecondAndConnectWorksAgain)
{
    FakeCamera camera("127.0.0.13");
    camera.setStreamScript([](FakeCamera::StreamClient& c) {
        // After the hello the script sends a 100-byte frame every 20 ms until the sleep is cut
        // short or a send fails.
        c.send(test::Concat({Hello(21), test::FrameBytes(0x80, Bytes(100, 1))}));
        while (c.sleepMs(20) && c.send(test::FrameBytes(0x80, Bytes(100, 1)))) {
        }
    });
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Connect(camera));
        ASSERT_TRUE(WaitUntil([] { auto c = g_pCameraControl.load(); return c && c->m_bConnected == 1; }, 3000));
        // Stdout is captured to catch the destructor traces, which show that both objects were
        // actually destroyed.
        testing::internal::CaptureStdout();
        DisconnectCamera();
        EXPECT_FALSE(Connect(camera));   // both still exist until their threads end
        const auto start = Clock::now();
        const bool gone = WaitUntil([&] { return BothGone(); }, 1000);
        // The globals are cleared just before the objects go; the threads end after that.
        const bool joined = WaitUntil([] { return ThreadKeeper::Instance().Reap() == 0; }, 1000);
        const std::string traces = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(joined);
        ASSERT_TRUE(gone);
        // Measured from just after DisconnectCamera: both objects gone and all threads joined in
        // under 300 ms.
        EXPECT_LT(Ms(Clock::now() - start), 300);
        EXPECT_NE(traces.find("CIPCameraStream::~CIPCameraStream\n"), std::string::npos);
        EXPECT_NE(traces.find("CIPCameraControl::~CIPCameraControl\n"), std::string::npos);
    }
}

TEST_F(ControlWorker, FiftyConnectsAndDisconnects)
{
    FakeCamera camera("127.0.0.14");
    camera.setReply(0, 32, Bytes(kPtzRecordSize, 0x22));
    camera.setReply(0, 101, {0, 0, 101, 0, 0, 0, 12, 0, 1, 7, 0, 0});
    camera.setStreamScript([](FakeCamera::StreamClient& c) {
        // Type 3 is a pan/tilt camera, so the control worker also runs the 0:32 and 0:101 queries
        // that the replies above answer.
        c.send(test::Concat({Hello(3), NoPreamble(3), test::FrameBytes(0, Bytes(64, 2))}));
        while (c.sleepMs(10) && c.send(test::FrameBytes(1, Bytes(512, 3)))) {
        }
    });
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Connect(camera));
        // Half the rounds end at once, half once the control connection is up.
        if (round % 2) {
            ASSERT_TRUE(WaitUntil([] { auto c = g_pCameraControl.load(); return c && c->m_bConnected == 1; }, 3000));
        }
        DisconnectCamera();
        ASSERT_TRUE(WaitUntil([&] { return BothGone(); }, 1000));
        // Drained each round so that UI work posted by fifty sessions does not pile up and then
        // run against a later session.
        dispatcher.drain();
    }
    // After the last round no thread may be left behind.
    EXPECT_TRUE(WaitUntil([] { return ThreadKeeper::Instance().Reap() == 0; }, 1000));
}

}  // namespace
}  // namespace lv
