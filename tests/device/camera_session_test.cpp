// A camera session against a scripted camera: the control connection opens only after the
// stream handshake, the head queries run only for pan/tilt cameras, the control side opens a
// new socket (after closing the old one) each time the stream comes back, both threads end when
// told, several sessions live side by side, and jobs on a session can be stopped half-way.
#include "device/camera_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "base/job_runner.h"
#include "fake_camera.h"
#include "loopback_peer.h"
#include "null_links.h"
#include "session_recorder.h"

namespace lv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Bytes;
using test::FakeCamera;
using test::RecordingObserver;
using test::WaitUntil;

// Generous: these say "it happens", not how fast; timings are the benchmarks' business.
constexpr int kLongWaitMs = 20000;

int64_t Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

Bytes Hello(uint8_t type) { return test::HelloBytes({8, 4, type, 1}, 320, 240, 0x0108); }
Bytes NoPreamble(uint8_t type)
{
    return ExpectsDomePreamble(type) ? test::Concat({test::Le32(0), test::Le32(0), test::Le32(0)}) : Bytes{};
}

class CameraSessionTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto& session : sessions)
            session->Stop();
        EXPECT_TRUE(threads.StopAll());
    }
    std::shared_ptr<CameraSession> Open(const FakeCamera& camera, uint16_t streamPort = 0)
    {
        auto session = CameraSession::Create({camera.ip(), streamPort ? streamPort : camera.streamPort(),
                                              camera.controlPort(), 0},
                                             observer);
        sessions.push_back(session);
        EXPECT_TRUE(session->Start(threads));
        return session;
    }
    bool ControlUp(int count = 1) { return observer->waitForStatus(SessionStatus::kControlUp, count, kLongWaitMs); }
    bool Ended() { return observer->waitForStatus(SessionStatus::kEnded, 1, kLongWaitMs); }

    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
    ThreadKeeper threads;
    std::vector<std::shared_ptr<CameraSession>> sessions;
};

TEST_F(CameraSessionTest, ControlConnectsAfterTheStreamHandshakeAndNotBefore)
{
    FakeCamera camera("127.0.0.9");
    std::atomic<int64_t> helloAt{0};
    camera.setStreamScript([&](FakeCamera::StreamClient& c) {
        // Before the hello the stream connection is not up: the control port must stay quiet.
        if (!c.sleepMs(800))
            return;
        helloAt = Clock::now().time_since_epoch().count();
        c.send(Hello(21));
        c.keepStreaming();
    });
    auto session = Open(camera);
    EXPECT_FALSE(session->Start(threads));   // started once only
    ASSERT_TRUE(WaitUntil([&] { return camera.controlAccepts() == 1; }, kLongWaitMs));
    const auto accepted = Clock::now();
    ASSERT_NE(helloAt.load(), 0);
    EXPECT_LT(Clock::time_point(Clock::duration(helloAt.load())), accepted);
    ASSERT_TRUE(ControlUp());

    // Identity, stream up, then control up, in that order.
    std::vector<std::string> order;
    for (const SessionEvent& e : observer->events()) {
        EXPECT_EQ(e.session, session->id());
        if (std::holds_alternative<IdentityEvent>(e.what)) {
            order.push_back("identity");
        } else if (const auto* s = std::get_if<StatusEvent>(&e.what)) {
            order.push_back(s->status == SessionStatus::kStreamUp    ? "stream up"
                            : s->status == SessionStatus::kControlUp ? "control up"
                                                                       : "other");
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"identity", "stream up", "control up"}));
    EXPECT_EQ(observer->all<IdentityEvent>()[0].identity.version, "8.4.21.1");
    EXPECT_EQ(session->control()->GetRecvTimeoutMs(), 10000);
}

TEST_F(CameraSessionTest, WithTheStreamAlreadyUpTheFirstAttemptWaitsTenPasses)
{
    test::LoopbackPeer camera;
    test::RecordingControlLink link;   // the stream is up from the start
    auto control = std::make_shared<CIPCameraControl>("127.0.0.1", camera.port(), link);
    // Declared after the peer and the link, so the worker is joined before they go, on every way
    // out of this test.
    ThreadKeeper worker;
    const auto start = Clock::now();
    ASSERT_TRUE(worker.Launch("control", [control] { control->Run(); }, [control] { control->Stop(); }));
    ASSERT_TRUE(camera.accept(kLongWaitMs));
    // The counter starts at 15: ten passes of 40 ms come first, however slow the machine.
    EXPECT_GE(Ms(Clock::now() - start), 360);
    ASSERT_TRUE(WaitUntil([&] { return link.connects == 1; }, kLongWaitMs));
    EXPECT_TRUE(worker.StopAll());
}

TEST_F(CameraSessionTest, AControlPortThatDropsEveryClientIsNotKeptAsConnected)
{
    test::LoopbackPeer camera;
    test::RecordingControlLink link;
    auto control = std::make_shared<CIPCameraControl>("127.0.0.1", camera.port(), link);
    ThreadKeeper worker;
    ASSERT_TRUE(worker.Launch("control", [control] { control->Run(); }, [control] { control->Stop(); }));
    // The camera takes the connection and closes it, before or after the dead-pixel query
    // went out.
    ASSERT_TRUE(camera.accept(kLongWaitMs));
    ::close(camera.takeConnection());
    ASSERT_TRUE(WaitUntil([&] { return link.losses == 1; }, kLongWaitMs));
    EXPECT_EQ(link.connects, 1);
    EXPECT_FALSE(control->m_bConnected);
    // The worker tries again by itself.
    EXPECT_TRUE(camera.accept(kLongWaitMs));
    EXPECT_TRUE(WaitUntil([&] { return link.connects == 2; }, kLongWaitMs));
    EXPECT_TRUE(worker.StopAll());
}

TEST_F(CameraSessionTest, HeadQueriesOnlyForPanTiltCameras)
{
    for (uint8_t type : {uint8_t{3}, uint8_t{21}, uint8_t{39}, uint8_t{2}}) {
        SCOPED_TRACE(int{type});
        FakeCamera camera("127.0.0.10");
        camera.setReply(0, 32, Bytes(kPtzRecordSize, 0x11), 1500);
        camera.setReply(0, 101, {0, 0, 101, 0, 0, 0, 12, 0, 2, 5, 0, 0});
        camera.setReply(1, 74, test::DpcReplyBytes(74, 0));
        camera.setStreamScript([&](FakeCamera::StreamClient& c) {
            c.send(test::Concat({Hello(type), NoPreamble(type)}));
            c.keepStreaming();
        });
        observer = std::make_shared<RecordingObserver>();
        auto session = Open(camera);
        ASSERT_TRUE(ControlUp());
        // The dead-pixel state query ends every connect, head or not.
        ASSERT_TRUE(WaitUntil([&] { return session->LastDpcState().number == 1; }, kLongWaitMs));
        std::vector<std::pair<int, int>> seen;
        for (const ControlHeader& h : camera.controlMessages())
            seen.emplace_back(h.msgClass, h.cmd);
        const bool ptz = type == 3 || type == 39;
        if (ptz) {
            EXPECT_EQ(observer->all<HeadVersionEvent>().at(0).version, "2.5");
            EXPECT_EQ(session->control()->YTVersion(), "2.5");
            ASSERT_TRUE(session->control()->LastPTZInfo());
            // The record first, then the version, then the dead-pixel state.
            EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 32}, {0, 101}, {1, 74}}));
        } else {
            // Nothing is asked of a camera without a head.
            EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 74}}));
            EXPECT_TRUE(observer->all<HeadVersionEvent>().empty());
        }
        session->Stop();
        ASSERT_TRUE(Ended());
    }
}

TEST_F(CameraSessionTest, NoControlConnectionWhileTheStreamPortRefuses)
{
    FakeCamera camera("127.0.0.11");
    const test::RefusingPort refusingPort(camera.ip());
    const uint16_t refusing = refusingPort.port();
    auto session = Open(camera, refusing);
    ASSERT_TRUE(observer->waitForStatus(SessionStatus::kStreamDown, 2, kLongWaitMs));
    EXPECT_EQ(camera.controlAccepts(), 0);
    EXPECT_EQ(session->control()->m_bConnected, 0);
    const auto down = observer->all<StatusEvent>();
    EXPECT_EQ(down[0].reason, "stream port " + std::to_string(refusing) + " refused");
    EXPECT_FALSE(down[0].wasConnected);
}

// The control side of a camera that notes, at each new connection, whether the client had
// already closed its previous one.
class OrderWatchingControlPort {
public:
    OrderWatchingControlPort() : m_thread([this] { Serve(); }) {}
    ~OrderWatchingControlPort()
    {
        m_stop = true;
        m_thread.join();
        for (int fd : m_connections)
            ::close(fd);
    }
    uint16_t port() const { return m_peer.port(); }
    int accepts() const { return m_accepts; }
    // For each connection after the first: the previous one was closed when it came.
    std::vector<bool> closedBefore() const
    {
        std::lock_guard lock(m_mutex);
        return m_closedBefore;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            if (!m_peer.accept(20))
                continue;
            const int fd = m_peer.takeConnection();
            std::lock_guard lock(m_mutex);
            if (!m_connections.empty()) {
                // On loopback the old socket's FIN is delivered before the new one's SYN when
                // the client closes first, so it is waiting here already, behind what the
                // client sent on it (its dead-pixel state query).
                uint8_t bytes[256];
                long n = 0;
                while ((n = ::recv(m_connections.back(), bytes, sizeof bytes, MSG_DONTWAIT)) > 0) {
                }
                m_closedBefore.push_back(n == 0);
            }
            m_connections.push_back(fd);
            ++m_accepts;
        }
    }

    test::LoopbackPeer m_peer;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepts{0};
    mutable std::mutex m_mutex;
    std::vector<int> m_connections;
    std::vector<bool> m_closedBefore;
    std::thread m_thread;
};

TEST_F(CameraSessionTest, StreamComingBackOpensANewControlSocketAfterClosingTheOld)
{
    FakeCamera camera("127.0.0.1");
    OrderWatchingControlPort control;
    std::atomic<int> streams{0};
    camera.setStreamScript([&](FakeCamera::StreamClient& c) {
        c.send(Hello(21));
        if (++streams == 1)
            c.sleepMs(400);   // the first stream connection drops
        else
            c.keepStreaming();
    });
    auto session = CameraSession::Create({camera.ip(), camera.streamPort(), control.port(), 0}, observer);
    sessions.push_back(session);
    ASSERT_TRUE(session->Start(threads));
    ASSERT_TRUE(ControlUp(2));
    ASSERT_TRUE(WaitUntil([&] { return control.accepts() == 2; }, kLongWaitMs));
    EXPECT_EQ(control.closedBefore(), std::vector<bool>{true});
    const auto down = observer->all<StatusEvent>();
    const auto drop = std::find_if(down.begin(), down.end(), [](const StatusEvent& s) {
        return s.status == SessionStatus::kStreamDown;
    });
    ASSERT_NE(drop, down.end());
    EXPECT_TRUE(drop->wasConnected);
    EXPECT_EQ(session->control()->Reboot(), SendStatus::kSent);
}

TEST_F(CameraSessionTest, StopEndsBothThreadsAndTheConnectionsGo)
{
    FakeCamera camera("127.0.0.13");
    camera.setStreamScript([](FakeCamera::StreamClient& c) {
        c.send(test::Concat({Hello(21), test::FrameBytes(0x80, Bytes(100, 1))}));
        while (c.sleepMs(20) && c.send(test::FrameBytes(0x80, Bytes(100, 1)))) {
        }
    });
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        observer = std::make_shared<RecordingObserver>();
        auto session = Open(camera);
        ASSERT_TRUE(ControlUp());
        testing::internal::CaptureStdout();
        session->Stop();
        EXPECT_TRUE(session->StopRequested());
        const bool ended = Ended();
        const bool joined = WaitUntil([&] { return threads.Reap() == 0; }, kLongWaitMs);
        const std::string traces = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended);
        ASSERT_TRUE(joined);
        EXPECT_TRUE(session->Ended());
        EXPECT_EQ(session->stream(), nullptr);
        EXPECT_EQ(session->control(), nullptr);
        EXPECT_NE(traces.find("CIPCameraStream::~CIPCameraStream\n"), std::string::npos);
        EXPECT_NE(traces.find("CIPCameraControl::~CIPCameraControl\n"), std::string::npos);
        // kEnded is the last thing the session says.
        const auto events = observer->events();
        const auto* last = std::get_if<StatusEvent>(&events.back().what);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->status, SessionStatus::kEnded);
        EXPECT_TRUE(WaitUntil([&] { return !camera.streamClientConnected(); }, kLongWaitMs));
    }
}

TEST_F(CameraSessionTest, AUserHoldingAConnectionKeepsItValidAfterItsThreadEnds)
{
    FakeCamera camera("127.0.0.8");
    camera.setStreamScript([](FakeCamera::StreamClient& c) {
        c.send(Hello(21));
        c.keepStreaming();
    });
    auto session = Open(camera);
    ASSERT_TRUE(ControlUp());
    std::shared_ptr<CIPCameraStream> stream = session->stream();
    std::shared_ptr<CIPCameraControl> control = session->control();
    session->Stop();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(session->stream(), nullptr);
    EXPECT_EQ(stream->Version(), "8.4.21.1");
    EXPECT_NE(control->Reboot(), SendStatus::kSent);   // its socket is shut, not freed
}

TEST_F(CameraSessionTest, FiftyStartsAndStops)
{
    FakeCamera camera("127.0.0.14");
    camera.setReply(0, 32, Bytes(kPtzRecordSize, 0x22));
    camera.setReply(0, 101, {0, 0, 101, 0, 0, 0, 12, 0, 1, 7, 0, 0});
    camera.setStreamScript([](FakeCamera::StreamClient& c) {
        c.send(test::Concat({Hello(3), NoPreamble(3), test::FrameBytes(0, Bytes(64, 2))}));
        while (c.sleepMs(10) && c.send(test::FrameBytes(1, Bytes(512, 3)))) {
        }
    });
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        observer = std::make_shared<RecordingObserver>();
        auto session = Open(camera);
        // Half the rounds end at once, half once the control connection is up.
        if (round % 2) {
            ASSERT_TRUE(ControlUp());
        }
        session->Stop();
        ASSERT_TRUE(Ended());
    }
    EXPECT_TRUE(WaitUntil([&] { return threads.Reap() == 0; }, kLongWaitMs));
}

TEST_F(CameraSessionTest, SeveralSessionsLiveSideBySide)
{
    FakeCamera box("127.0.0.21");
    FakeCamera dome("127.0.0.22");
    box.setStreamScript([](FakeCamera::StreamClient& c) {
        c.send(Hello(21));
        c.keepStreaming();
    });
    dome.setReply(0, 32, Bytes(kPtzRecordSize, 0));
    dome.setReply(0, 101, {0, 0, 101, 0, 0, 0, 12, 0, 3, 1, 0, 0});
    dome.setStreamScript([](FakeCamera::StreamClient& c) {
        c.send(test::Concat({Hello(3), NoPreamble(3)}));
        c.keepStreaming();
    });
    auto first = Open(box);
    auto second = Open(dome);
    EXPECT_NE(first->id(), second->id());
    ASSERT_TRUE(ControlUp(2));
    ASSERT_TRUE(WaitUntil([&] { return second->control()->YTVersion() == "3.1"; }, kLongWaitMs));
    for (const SessionEvent& e : observer->events()) {
        if (const auto* id = std::get_if<IdentityEvent>(&e.what)) {
            EXPECT_EQ(id->identity.version, e.session == first->id() ? "8.4.21.1" : "8.4.3.1");
        }
    }
    // Each session drives its own camera.
    EXPECT_EQ(first->control()->ControlCamValue(84, 1), SendStatus::kSent);
    EXPECT_EQ(second->control()->ControlYT(0), SendStatus::kSent);
    ASSERT_TRUE(WaitUntil([&] { return box.received(1, 84) && dome.received(0, 0); }, kLongWaitMs));
    EXPECT_FALSE(box.received(0, 0));
    EXPECT_FALSE(dome.received(1, 84));
    first->Stop();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(second->control()->Reboot(), SendStatus::kSent);
}

TEST_F(CameraSessionTest, SnapshotIsTheNextDecodedPicture)
{
    FakeCamera camera("127.0.0.23");
    camera.setStreamScript([](FakeCamera::StreamClient& c) {
        c.send(Hello(21));
        // Frames decoding may start from; the test's garbage decodes to nothing, so the picture
        // stays the black one every connection starts with.
        while (c.sleepMs(20) && c.send(test::FrameBytes(0x00, Bytes(32, 7)))) {
        }
    });
    auto session = Open(camera);
    ASSERT_TRUE(observer->waitForStatus(SessionStatus::kStreamUp, 1, kLongWaitMs));
    ASSERT_TRUE(session->WaitForSnapshot(0, 5, [] { return true; }, kLongWaitMs));
    EXPECT_EQ(session->stream()->Snapshot()[0], 16);
    EXPECT_EQ(session->stream()->Snapshot()[1], 128);
    const auto shots = observer->all<SnapshotEvent>();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].width, 320);
    EXPECT_EQ(shots[0].height, 240);
}

TEST_F(CameraSessionTest, AJobWaitingOnTheCameraIsStoppedHalfWay)
{
    // A camera whose video never starts: a snapshot would be waited for forever.
    FakeCamera camera("127.0.0.24");
    camera.setStreamScript([](FakeCamera::StreamClient& c) {
        c.send(Hello(21));
        while (c.sleepMs(20) && c.send(test::FrameBytes(0x80, Bytes(32, 7)))) {
        }
    });
    auto session = Open(camera);
    ASSERT_TRUE(observer->waitForStatus(SessionStatus::kStreamUp, 1, kLongWaitMs));
    ManualDispatcher owner;
    JobRunner jobs(owner);
    std::atomic<bool> waiting{false};
    std::optional<bool> result;
    jobs.run<bool>(
        [&](JobContext& job) {
            waiting = true;
            return session->WaitForSnapshot(0, 5, [&job] { return !job.stopRequested(); });
        },
        [&](bool got) { result = got; });
    ASSERT_TRUE(WaitUntil([&] { return waiting.load(); }, kLongWaitMs));
    jobs.cancelRunning();
    jobs.waitIdle();
    owner.drain();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    EXPECT_FALSE(jobs.busy());
}

TEST_F(CameraSessionTest, JobsKeepUsingTheSessionWhileItIsStopped)
{
    FakeCamera camera("127.0.0.25");
    camera.setStreamScript([](FakeCamera::StreamClient& c) {
        c.send(Hello(21));
        c.keepStreaming();
    });
    auto session = Open(camera);
    ASSERT_TRUE(ControlUp());
    ManualDispatcher owner;
    JobRunner jobs(owner);
    std::atomic<int> sent{0};
    std::atomic<bool> running{false};
    // A job that drives the camera as fast as it can until the connection goes.
    jobs.run<int>([&](JobContext& job) {
        running = true;
        int failures = 0;
        while (!job.stopRequested() && failures < 100) {
            const auto control = session->control();
            if (!control)
                break;
            if (control->ControlCamValue(84, sent % 2) == SendStatus::kSent)
                ++sent;
            else
                ++failures;
        }
        return failures;
    });
    ASSERT_TRUE(WaitUntil([&] { return running && sent > 10; }, kLongWaitMs));
    session->Stop();
    ASSERT_TRUE(Ended());
    jobs.waitIdle();
    jobs.stop();
    EXPECT_EQ(session->control(), nullptr);
}

}  // namespace
}  // namespace lv
