// Both connections against the simulated camera: identity, the order of the connections, the
// head queries, live video to the renderer, snapshots, the camera's faults, and Disconnect.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>

#include "app/base/thread_keeper.h"
#include "camsim_process.h"
#include "control/camera_control.h"
#include "stream/camera_connections.h"
#include "stream/camera_stream.h"
#include "stream_test_support.h"

namespace lv {
namespace {

using namespace std::chrono_literals;
using test::CamsimProcess;
using test::WaitUntil;

// FNV-1a style hash: each byte is xored in, then the sum is multiplied. It fingerprints whole
// pictures, so a snapshot can be matched against what the display received.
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
    explicit RecordingTarget(CD3DRender& renderer) : m_renderer(renderer) {}
    // Counts every picture it takes, but only those with at least one bright sample as
    // decodedLooking. It samples the first byte of every 97th two-byte pixel and looks for a value
    // above 40. For 640x480 that is 614400 bytes with a step of 194, about 3167 samples. A null
    // picture means there was nothing to take and is not counted.
    void pictureReady() override
    {
        const ShownPicture p = m_renderer.TakePicture();
        if (!p.data)
            return;
        size_t bright = 0;
        const size_t bytes = static_cast<size_t>(p.width) * p.height * 2;
        for (size_t i = 0; i < bytes; i += 2 * 97)
            bright += p.data[i] > 40;
        // The lock guards only the hash set; both counters are atomics.
        std::lock_guard lock(m_mutex);
        m_hashes.insert(Fnv(p.data, bytes));
        ++pictures;
        if (bright > 0)
            ++decodedLooking;
    }
    void surfacesReleased() override {}
    // Called from the test's waiting lambdas, so it takes the same mutex as pictureReady.
    bool seen(uint64_t hash) const
    {
        std::lock_guard lock(m_mutex);
        return m_hashes.count(hash) != 0;
    }
    // Counts black pictures too, so pictures minus decoded frames gives the frames drawn without
    // decoding.
    std::atomic<int> pictures{0};
    std::atomic<int> decodedLooking{0};   // pictures with content, not the black of no picture yet

private:
    CD3DRender& m_renderer;
    mutable std::mutex m_mutex;
    std::set<uint64_t> m_hashes;
};

class CamsimEndToEnd : public ::testing::Test {
protected:
    // Skips the test when no simulated camera path was compiled in. Otherwise it resets the global
    // context and makes this thread the dispatcher's own, so queued UI work runs only when the
    // test drains it. It then points the panel globals at fake surfaces and hooks the renderer to
    // the recording target before publishing it.
    void SetUp() override
    {
#ifndef LV_CAMSIM_PATH
        GTEST_SKIP() << "the simulated camera is not built";
#else
        program = LV_CAMSIM_PATH;
#endif
        ResetContext();
        SetUiDispatcher(&dispatcher);
        dispatcher.adoptCurrentThread();
        g_netPanel.view = &netPanel;
        g_ptzPanel.view = &ptzPanel;
        renderer.Init(&target);
        g_pRenderer = &renderer;
    }
    // Undoes SetUp in reverse. It disconnects, then waits up to 3 s for every kept thread to be
    // reaped. The renderer is unpublished before it is detached. Queued UI work is drained while
    // the fake panels are still attached, and only then are the globals cleared.
    void TearDown() override
    {
        DisconnectCamera();
        EXPECT_TRUE(WaitUntil([] { return ThreadKeeper::Instance().Reap() == 0; }, 3000));
        g_pRenderer = nullptr;
        renderer.Detach(&target);
        dispatcher.drain();
        g_netPanel.view = nullptr;
        g_ptzPanel.view = nullptr;
        SetUiDispatcher(nullptr);
        ResetContext();
    }
    bool Connect(const CamsimProcess& camera)
    {
        return ConnectCamera(camera.ip(), {camera.streamPort(), camera.controlPort(), 0});
    }
    // True only when a control connection exists and reports itself connected.
    static bool ControlUp()
    {
        auto c = g_pCameraControl.load();
        return c && c->m_bConnected == 1;
    }
    // Counts one successful stream connection per matching trace line in captured stdout.
    static int StreamConnects(const std::string& traces) { return test::CountOf(traces, "Stream connect success\n"); }

    std::string program;
    ManualDispatcher dispatcher;
    test::FakeSurface netPanel;
    test::FakeSurface ptzPanel;
    CD3DRender renderer;
    RecordingTarget target{renderer};
};

// A small picture, a one-second loop and no audio; tests add their own flags through With.
const std::vector<std::string> kSmall = {"--size=640x480", "--loop-seconds=1", "--no-audio"};

std::vector<std::string> With(std::vector<std::string> more)
{
    std::vector<std::string> all = kSmall;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

TEST_F(CamsimEndToEnd, PanTiltDomeShowsItsIdentityAndGetsTheHeadQueries)
{
    CamsimProcess camera(program, "127.0.1.1", With({"--identity=8.4.3.1", "--head-version=2.5"}));
    ASSERT_TRUE(camera.ready());
    ASSERT_TRUE(Connect(camera));
    ASSERT_TRUE(WaitUntil([] { return g_pCameraControl.load() && g_pCameraControl.load()->YTVersion() == "2.5"; }, 10000));
    dispatcher.drain();
    EXPECT_EQ(netPanel.text(1172), "8.4.3.1");
    EXPECT_EQ(netPanel.text(1224), "DM365 release version.MT9M034.High speed dome");
    EXPECT_EQ(netPanel.text(1165), "Connected");
    EXPECT_EQ(ptzPanel.text(1257), "2.5");
    const auto commands = camera.commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], "0:32");
    EXPECT_EQ(commands[1], "0:101");
    std::array<uint8_t, kPtzRecordSize> record{};
    EXPECT_TRUE(g_pCameraControl.load()->CopyPTZData(record));
}

// The simulator's default identity gives a box camera without PTZ. The 500 ms pause leaves time
// for any head query to arrive, so the absence of one means something.
TEST_F(CamsimEndToEnd, BoxCameraGetsNoHeadQueries)
{
    CamsimProcess camera(program, "127.0.1.2", kSmall);
    ASSERT_TRUE(camera.ready());
    ASSERT_TRUE(Connect(camera));
    ASSERT_TRUE(WaitUntil(ControlUp, 10000));
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(camera.received("0:32"));
    EXPECT_FALSE(camera.received("0:101"));
    EXPECT_EQ(g_pCameraStream.load()->m_bPTZ, 0);
    EXPECT_EQ(g_pCameraStream.load()->m_bIRCut, 1);
}

// The camera starts halfway through a 20-frame GOP. Frames before its key frame are drawn but not
// decoded, so more than 5 pictures lack a "sampleSize" decode trace. Reaching 25 decoded-looking
// pictures shows the decoder took over at the key frame.
TEST_F(CamsimEndToEnd, VideoReachesTheRendererFromTheFirstKeyFrame)
{
    CamsimProcess camera(program, "127.0.1.3", With({"--start-mid-gop", "--gop=20"}));
    ASSERT_TRUE(camera.ready());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(Connect(camera));
    const bool flowing = WaitUntil([&] { return target.decodedLooking >= 25; }, 15000);
    const std::string traces = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(flowing);
    // Started half a GOP in: the first pictures were drawn but not decoded.
    EXPECT_GT(target.pictures - test::CountOf(traces, "sampleSize = "), 5);

    // Setting frameRequest to 1 asks for a snapshot; it falling back to 0 shows the request was
    // served.
    g_netPanel.frameRequest = 1;
    ASSERT_TRUE(WaitUntil([] { return g_netPanel.frameRequest == 0; }, 5000));
    auto stream = g_pCameraStream.load();
    ASSERT_TRUE(stream);
    // 640 * 480 * 2 follows the --size flag at two bytes per pixel, so the hash covers exactly the
    // picture the display received.
    const uint64_t snapshot = Fnv(stream->Snapshot(), 640 * 480 * 2);
    // The same picture went on to the display.
    EXPECT_TRUE(WaitUntil([&] { return target.seen(snapshot); }, 2000));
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
        CamsimProcess camera(program, "127.0.1." + std::to_string(10 + round++), With(fault));
        ASSERT_TRUE(camera.ready());
        testing::internal::CaptureStdout();
        ASSERT_TRUE(Connect(camera));
        const bool again = WaitUntil([&] { return target.decodedLooking >= 10; }, 10000);
        const int before = target.decodedLooking;
        // The fault ends the first connection; a second later the next one brings video back.
        const bool resumed = again && WaitUntil([&] { return target.decodedLooking >= before + 40; }, 15000);
        const std::string traces = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(resumed);
        EXPECT_GE(StreamConnects(traces), 2);
        EXPECT_GE(test::CountOf(traces, "Close recv\n"), 1);
        // Both globals must be gone before the next round, and decodedLooking is reset, so each
        // round counts only its own pictures.
        DisconnectCamera();
        ASSERT_TRUE(WaitUntil([] { return !g_pCameraStream.load() && !g_pCameraControl.load(); }, 1000));
        target.decodedLooking = 0;
    }
}

// g_dpcActive is set before connecting, so the long silence counts as dead-pixel work. Video must
// resume over the same connection: exactly one connect and no "Close recv".
TEST_F(CamsimEndToEnd, DeadPixelWorkKeepsALongSilence)
{
    CamsimProcess camera(program, "127.0.1.20", With({"--fault-silence=20@1"}));
    ASSERT_TRUE(camera.ready());
    testing::internal::CaptureStdout();
    g_dpcActive = true;
    ASSERT_TRUE(Connect(camera));
    const bool before = WaitUntil([&] { return target.decodedLooking >= 5; }, 10000);
    const int seen = target.decodedLooking;
    const bool after = before && WaitUntil([&] { return target.decodedLooking >= seen + 25; }, 30000);
    const std::string traces = testing::internal::GetCapturedStdout();
    g_dpcActive = false;
    EXPECT_TRUE(after);
    EXPECT_EQ(StreamConnects(traces), 1);
    EXPECT_EQ(test::CountOf(traces, "Close recv\n"), 0);
}

// Three rounds against one camera process. Each Disconnect must let every thread be reaped in
// under a second and clear both globals, so the next Connect starts from nothing.
TEST_F(CamsimEndToEnd, DisconnectWhileStreamingAndConnectAgain)
{
    CamsimProcess camera(program, "127.0.1.21", kSmall);
    ASSERT_TRUE(camera.ready());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        target.decodedLooking = 0;
        ASSERT_TRUE(Connect(camera));
        ASSERT_TRUE(WaitUntil([&] { return target.decodedLooking >= 10 && ControlUp(); }, 10000));
        DisconnectCamera();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitUntil([] { return ThreadKeeper::Instance().Reap() == 0; }, 1500));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(g_pCameraStream.load(), nullptr);
        EXPECT_EQ(g_pCameraControl.load(), nullptr);
    }
}

}  // namespace
}  // namespace lv
