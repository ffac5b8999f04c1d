// A camera session against the simulated camera: identity, the order of the connections, the
// head queries, live video to the renderer, snapshots, the camera's faults on both ports, and
// Stop.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <vector>

#include "base/thread_keeper.h"
#include "camsim_process.h"
#include "case_address.h"
#include "reply_headers.h"
#include "device/camera_session.h"
#include "session_recorder.h"
#include "video/picture_converter.h"
#include "video/pixel_formats.h"
#include "video/renderer.h"

namespace lv {
namespace {

using namespace std::chrono_literals;
using test::CamsimProcess;
using test::WaitUntil;

// Generous: these say "it happens", not how fast; timings are the benchmarks' business.
constexpr int kLongWaitMs = 30000;

uint64_t Fnv(const uint8_t* data, size_t size)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

// Keeps a fingerprint of every picture the renderer hands to the display.
class RecordingTarget : public RenderTarget {
public:
    explicit RecordingTarget(CVideoRender& renderer) : m_renderer(renderer) {}
    void pictureReady() override
    {
        const ShownPicture p = m_renderer.TakePicture();
        if (!p.picture)
            return;
        // The display gets the decoder's planes; packed as a snapshot is, they compare with it.
        const size_t bytes = static_cast<size_t>(p.picture.width()) * p.picture.height() * 2;
        m_packed.resize(bytes);
        if (m_converter.Convert(*p.picture.frame(), kLegacyYuyv422, p.picture.width(), p.picture.height(),
                                m_packed.data(), m_packed.size()) < 0)
            return;
        size_t bright = 0;
        for (size_t i = 0; i < bytes; i += 2 * 97)
            bright += m_packed[i] > 40;
        std::lock_guard lock(m_mutex);
        m_hashes.insert(Fnv(m_packed.data(), bytes));
        ++pictures;
        if (bright > 0)
            ++decodedLooking;
    }
    void surfacesReleased() override {}
    bool seen(uint64_t hash) const
    {
        std::lock_guard lock(m_mutex);
        return m_hashes.count(hash) != 0;
    }
    std::atomic<int> pictures{0};
    std::atomic<int> decodedLooking{0};   // pictures with content, not the black of no picture yet

private:
    CVideoRender& m_renderer;
    PictureConverter m_converter;   // stream thread (pictureReady)
    std::vector<uint8_t> m_packed;  // stream thread
    mutable std::mutex m_mutex;
    std::set<uint64_t> m_hashes;
};

class CamsimEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef LV_CAMSIM_PATH
        GTEST_SKIP() << "the simulated camera is not built";
#else
        program = LV_CAMSIM_PATH;
#endif
        renderer.Init(&target);
    }
    void TearDown() override
    {
        if (session)
            session->Stop();
        EXPECT_TRUE(threads.StopAll());
        session.reset();
        renderer.Detach(&target);
    }
    bool Connect(const CamsimProcess& camera)
    {
        observer = std::make_shared<test::RecordingObserver>();
        session = CameraSession::Create({camera.ip(), camera.streamPort(), camera.controlPort(), 0}, observer,
                                        {&renderer, nullptr});
        return session->Start(threads);
    }
    void Disconnect()
    {
        session->Stop();
        ASSERT_TRUE(observer->waitForStatus(SessionStatus::kEnded, 1, kLongWaitMs));
        ASSERT_TRUE(WaitUntil([&] { return threads.Reap() == 0; }, kLongWaitMs));
        session.reset();
    }
    bool ControlUp() const
    {
        auto c = session ? session->control() : nullptr;
        return c && c->m_bConnected == 1;
    }
    bool HeadVersionSeen() const { return !observer->all<HeadVersionEvent>().empty(); }
    static int StreamConnects(const std::string& traces) { return CountOf(traces, "Stream connect success\n"); }
    static int CountOf(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    std::string program;
    ThreadKeeper threads;
    std::shared_ptr<test::RecordingObserver> observer;
    std::shared_ptr<CameraSession> session;
    CVideoRender renderer;
    RecordingTarget target{renderer};
};

const std::vector<std::string> kSmall = {"--size=640x480", "--loop-seconds=1", "--no-audio"};

std::vector<std::string> With(std::vector<std::string> more)
{
    std::vector<std::string> all = kSmall;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// Once per kind of reply header the camera sends.
class CamsimHeaders : public CamsimEndToEnd, public ::testing::WithParamInterface<std::string> {};

TEST_P(CamsimHeaders, PanTiltDomeShowsItsIdentityAndGetsTheHeadQueries)
{
    CamsimProcess camera(program, test::CaseAddress(1),
                         With({"--identity=8.4.3.1", "--head-version=2.5", test::ReplyHeaderOption(GetParam())}));
    ASSERT_TRUE(camera.ready());
    ASSERT_TRUE(Connect(camera));
    ASSERT_TRUE(WaitUntil([&] { return HeadVersionSeen(); }, kLongWaitMs));
    const auto identity = observer->all<IdentityEvent>();
    ASSERT_FALSE(identity.empty());
    EXPECT_EQ(identity[0].identity.version, "8.4.3.1");
    EXPECT_EQ(identity[0].identity.description, "DM365 release version.MT9M034.High speed dome");
    EXPECT_EQ(observer->all<HeadVersionEvent>()[0].version, "2.5");
    EXPECT_TRUE(ControlUp());
    const auto commands = camera.commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], "0:32");
    EXPECT_EQ(commands[1], "0:101");
    EXPECT_TRUE(session->control()->LastPTZInfo());
}

INSTANTIATE_TEST_SUITE_P(Headers, CamsimHeaders, test::AllReplyHeaders(), test::ReplyHeaderName);

TEST_F(CamsimEndToEnd, BoxCameraGetsNoHeadQueries)
{
    CamsimProcess camera(program, test::CaseAddress(2), kSmall);
    ASSERT_TRUE(camera.ready());
    ASSERT_TRUE(Connect(camera));
    ASSERT_TRUE(WaitUntil([&] { return ControlUp(); }, kLongWaitMs));
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(camera.received("0:32"));
    EXPECT_FALSE(camera.received("0:101"));
    EXPECT_EQ(session->stream()->m_bPTZ, 0);
    EXPECT_EQ(session->stream()->m_bIRCut, 1);
}

TEST_F(CamsimEndToEnd, VideoReachesTheRendererFromTheFirstKeyFrame)
{
    CamsimProcess camera(program, test::CaseAddress(3), With({"--start-mid-gop", "--gop=20"}));
    ASSERT_TRUE(camera.ready());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Connect(camera));
    const bool flowing = WaitUntil([&] { return target.decodedLooking >= 25; }, kLongWaitMs);
    const std::string traces = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(flowing);
    // Started half a GOP in: the first pictures were drawn but not decoded.
    EXPECT_GT(target.pictures - CountOf(traces, "sampleSize = "), 5);

    ASSERT_TRUE(session->WaitForSnapshot(0, 10, [] { return true; }, kLongWaitMs));
    auto stream = session->stream();
    ASSERT_TRUE(stream);
    const uint64_t snapshot = Fnv(stream->Snapshot(), 640 * 480 * 2);
    // The same picture went on to the display.
    EXPECT_TRUE(WaitUntil([&] { return target.seen(snapshot); }, kLongWaitMs));
}

TEST_F(CamsimEndToEnd, TheClientReconnectsAfterEachFault)
{
    const std::vector<std::string> faults[] = {
        {"--fault-close-mid-frame=30"},
        {"--fault-garbage-after=30"},
        {"--fault-oversize-after=30"},
        {"--fault-silence=6@1"},
    };
    int round = 0;
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault[0]);
        CamsimProcess camera(program, test::CaseAddress(10 + round++), With(fault));
        ASSERT_TRUE(camera.ready());
        testing::internal::CaptureStdout();
        ASSERT_TRUE(Connect(camera));
        const bool again = WaitUntil([&] { return target.decodedLooking >= 10; }, kLongWaitMs);
        const int before = target.decodedLooking;
        // The fault ends the first connection; a second later the next one brings video back.
        const bool resumed = again && WaitUntil([&] { return target.decodedLooking >= before + 40; }, kLongWaitMs);
        const std::string traces = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(resumed);
        EXPECT_GE(StreamConnects(traces), 2);
        EXPECT_GE(CountOf(traces, "Close recv\n"), 1);
        EXPECT_GE(observer->waitForStatus(SessionStatus::kStreamDown, 1, 0), 1);
        Disconnect();
        target.decodedLooking = 0;
    }
}

TEST_F(CamsimEndToEnd, DeadPixelWorkKeepsALongSilence)
{
    CamsimProcess camera(program, test::CaseAddress(20), With({"--fault-silence=20@1"}));
    ASSERT_TRUE(camera.ready());
    testing::internal::CaptureStdout();
    observer = std::make_shared<test::RecordingObserver>();
    session = CameraSession::Create({camera.ip(), camera.streamPort(), camera.controlPort(), 0}, observer,
                                    {&renderer, nullptr});
    session->SetDpcActive(true);
    ASSERT_TRUE(session->Start(threads));
    const bool before = WaitUntil([&] { return target.decodedLooking >= 5; }, kLongWaitMs);
    const int seen = target.decodedLooking;
    const bool after = before && WaitUntil([&] { return target.decodedLooking >= seen + 25; }, 60000);
    const std::string traces = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(after);
    EXPECT_EQ(StreamConnects(traces), 1);
    EXPECT_EQ(CountOf(traces, "Close recv\n"), 0);
}

TEST_F(CamsimEndToEnd, DisconnectWhileStreamingAndConnectAgain)
{
    CamsimProcess camera(program, test::CaseAddress(21), kSmall);
    ASSERT_TRUE(camera.ready());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        target.decodedLooking = 0;
        ASSERT_TRUE(Connect(camera));
        ASSERT_TRUE(WaitUntil([&] { return target.decodedLooking >= 10 && ControlUp(); }, kLongWaitMs));
        auto held = session;
        Disconnect();
        EXPECT_EQ(held->stream(), nullptr);
        EXPECT_EQ(held->control(), nullptr);
    }
}

// A dome, so that the connect itself asks 0:32 and 0:101; then one lens correction. One case per
// fault, each on its own loopback network: three of them wait out the client's 10 s.
struct ControlPortFault {
    const char* name;
    const char* fault;
    bool headVersion;     // the connect's 0:101 is answered
    bool socketKept;      // the client keeps its control socket
    bool lensAnswered;    // the later 0:100 gets a whole reply
    int network;          // the case's own 127.x network
};
const ControlPortFault kControlPortFaults[] = {
    {"split_replies", "--fault-split-replies=3", true, true, true, 30},
    {"reply_delay", "--fault-reply-delay=300", true, true, true, 31},
    {"garbage", "--fault-control-garbage", true, true, true, 32},
    // 0:101 unanswered: after its 10 s the client gives the socket up, as the camera expects.
    {"withheld_head_version", "--fault-withhold=0:101", false, false, false, 33},
    {"close_mid_reply", "--fault-control-close-mid-reply", false, false, false, 34},
    {"silent", "--fault-control-silent", false, false, false, 35},
};

class CamsimControlFaults : public CamsimEndToEnd, public ::testing::WithParamInterface<ControlPortFault> {};

TEST_P(CamsimControlFaults, ControlPortFaultsAtConnectAndInAQuery)
{
    const ControlPortFault& c = GetParam();
    CamsimProcess camera(program, test::CaseAddress(c.network),
                         With({"--identity=8.4.3.1", "--head-version=2.5", "--lens=1234,1", c.fault}));
    ASSERT_TRUE(camera.ready());
    target.decodedLooking = 0;
    ASSERT_TRUE(Connect(camera));
    // The report, not the state: a connect whose first query the camera cuts is up for a
    // few milliseconds only, and a loaded machine can look past that every second for long.
    ASSERT_TRUE(observer->waitForStatus(SessionStatus::kControlUp, 1, kLongWaitMs));
    const auto control = session->control();
    if (c.headVersion) {
        ASSERT_TRUE(WaitUntil([&] { return HeadVersionSeen(); }, kLongWaitMs));
        if (std::string(c.fault) != "--fault-control-garbage") {
            EXPECT_EQ(observer->all<HeadVersionEvent>()[0].version, "2.5");
        }
    } else {
        ASSERT_TRUE(WaitUntil([&] { return !control->HasSocket(); }, kLongWaitMs));
        EXPECT_FALSE(HeadVersionSeen());
    }
    EXPECT_EQ(control->HasSocket(), c.socketKept);

    // The video never waited for the control side.
    const int seen = target.decodedLooking;
    EXPECT_TRUE(WaitUntil([&] { return target.decodedLooking >= seen + 10; }, kLongWaitMs));

    auto lens = std::async(std::launch::async, [&] { return control->AdjustZoom(); });
    ASSERT_EQ(lens.wait_for(std::chrono::seconds(40)), std::future_status::ready);
    const auto result = lens.get();
    if (c.lensAnswered) {
        ASSERT_TRUE(result.ok());
        EXPECT_TRUE(result->complete);
        if (std::string(c.fault) != "--fault-control-garbage") {
            EXPECT_EQ(result->value, 1234);
            EXPECT_EQ(result->state, 1);
        }
    } else {
        EXPECT_FALSE(result.ok());
    }
    // Whatever happened, later queries wait no longer than the connection's 10 s.
    if (control->HasSocket()) {
        EXPECT_EQ(control->GetRecvTimeoutMs(), 10000);
    }
    Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Faults, CamsimControlFaults, ::testing::ValuesIn(kControlPortFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lv
