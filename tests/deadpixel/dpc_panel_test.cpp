// The three dead-pixel buttons of the network panel against a loopback camera: the commands
// they send, the search steps that wait for the camera as jobs (the receive time-out raised for
// the one reply and put back, the panel saying a search runs), and what ends such a wait:
// the answer, Disconnect, the program closing.
#include <array>
#include <chrono>
#include <future>
#include <thread>

#include "base/dispatcher.h"
#include "base/job_runner.h"
#include "base/thread_rules.h"
#include "app/ui_thread.h"
#include "dpc_test_support.h"
#include "fake_camera.h"
#include "panels/session_view.h"
#include "stream/camera_identity.h"
#include "test_context.h"

namespace lv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Bytes;
using test::CameraCommand;
using test::DpcReplyBytes;
using test::DpcShown;
using test::FakeSurface;
using Stage = DpcQueryOutcome::Stage;

// Generous: says "it ends", not how fast; Disconnect ends a wait of up to 300 s.
constexpr auto kEnds = 20s;

DpcStateEvent Answered(int32_t mode)
{
    DpcStateEvent event{{Stage::kAnswered, {}}};
    event.query.info.curDpcMode = mode;
    return event;
}

class DpcButtonsTest : public test::DpcPanelTest {
protected:
    void SetUp() override
    {
        test::DpcPanelTest::SetUp();
        // The test's thread is the UI thread: no wait for the camera may happen on it (debug
        // builds stop at once if one does).
        MarkThreadResponsive();
        dispatcher.adoptCurrentThread();
        SetUiDispatcher(&dispatcher);
        TestContext().g_jobRunner = &jobs;
        UseConnectedCamera();
    }
    void TearDown() override
    {
        jobs.stop();
        dispatcher.drain();
        TestContext().g_jobRunner = nullptr;
        SetUiDispatcher(nullptr);
        test::DpcPanelTest::TearDown();
    }
    // The state query after a connect, as the session reports it.
    static void Connected(const DpcStateEvent& event)
    {
        ApplyDpcState(TestContext(), DpcStateEvent{});
        ApplyDpcState(TestContext(), event);
    }
    // Waits, with a bound, until the running job has ended, then delivers its result.
    bool JobEnds()
    {
        auto idle = std::async(std::launch::async, [this] { jobs.waitIdle(); });
        const bool ended = idle.wait_for(kEnds) == std::future_status::ready;
        if (!ended) {
            // The test fails, but it does not wait the search's five minutes.
            if (const auto control = CurrentControl(TestContext()))
                control->ShutdownSocket();
        }
        idle.wait();
        dispatcher.drain();
        return ended;
    }
    std::string Searching(int row) const
    {
        return std::string(DpcMessageText(row)) + "\n\n" + DpcMessageText(5);
    }

    ManualDispatcher dispatcher;
    JobRunner jobs{dispatcher};
};

TEST_F(DpcButtonsTest, StepsWithoutAReplySendTheirCommandAtOnce)
{
    struct Case {
        const char* name;
        DpcStateEvent state;
        void (*press)(AppContext&);
        Bytes sent;
        int row;
    };
    const Case cases[] = {
        {"Dead Pixel Mode", Answered(0), OnDpcMode, CameraCommand(73), 1},
        {"Delete the dead Pixel", Answered(6), OnDpcDelete, CameraCommand(70), 8},
        {"search without replies", DpcStateEvent{{Stage::kNoAnswer, {}}}, OnDpcSearch, CameraCommand(50), 4},
        {"second hardware search", Answered(3), OnDpcSearch, CameraCommand(50), 6},
        {"hardware 2: nothing", Answered(2), OnDpcSearch, {}, 2},
        {"hardware 4: nothing", Answered(4), OnDpcSearch, {}, 4},
        {"hardware 5: nothing", Answered(5), OnDpcSearch, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connected(c.state);
        c.press(TestContext());
        EXPECT_FALSE(jobs.busy());
        if (!c.sent.empty()) {
            EXPECT_EQ(camera().read(c.sent.size()), c.sent);
        }
        EXPECT_TRUE(camera().silent());
        EXPECT_EQ(TestContext().g_dpcMsgIndex, c.row);
        EXPECT_FALSE(TestContext().g_dpcSearching);
        EXPECT_TRUE(messages.messages().empty());
    }
}

TEST_F(DpcButtonsTest, TheReportedSearchWaitsAsAJobWithFiveMinutesForItsOneReply)
{
    Connected(Answered(-1));
    const auto control = CurrentControl(TestContext());
    const int before = control->GetRecvTimeoutMs();
    OnDpcSearch(TestContext());
    EXPECT_TRUE(jobs.busy());
    EXPECT_TRUE(CurrentSession(TestContext())->DpcActive());
    EXPECT_FALSE(view.isEnabled(netctl::kDpcSearch));
    // The row stays (the scene it asks for matters during the search); below it, the step.
    EXPECT_EQ(view.text(netctl::kDpcMessage), Searching(2));
    EXPECT_EQ(camera().read(8), CameraCommand(50));
    EXPECT_EQ(control->GetRecvTimeoutMs(), 300000);
    // The answer comes in pieces.
    const Bytes reply = DpcReplyBytes(50, 8);
    camera().write(Bytes(reply.begin(), reply.begin() + 10));
    std::this_thread::sleep_for(20ms);
    camera().write(Bytes(reply.begin() + 10, reply.end()));
    ASSERT_TRUE(JobEnds());
    EXPECT_EQ(Now(), (DpcShown{12, 1, 2, false, false, false, true}));
    EXPECT_FALSE(TestContext().g_dpcSearching);
    EXPECT_EQ(control->GetRecvTimeoutMs(), before);
    EXPECT_EQ(TestContext().g_dpcProgress.info.curDpcMode, 8);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(DpcButtonsTest, TheFirstHardwareSearchWaitsWithTheConnectionsTimeOut)
{
    Connected(Answered(1));
    const auto control = CurrentControl(TestContext());
    const int before = control->GetRecvTimeoutMs();
    OnDpcSearch(TestContext());
    EXPECT_TRUE(jobs.busy());
    EXPECT_EQ(camera().read(8), CameraCommand(50));
    // 10 s, as every connect sets it (this test's socket was opened without that step).
    EXPECT_EQ(control->GetRecvTimeoutMs(), 10000);
    camera().write(DpcReplyBytes(50, 3));
    ASSERT_TRUE(JobEnds());
    EXPECT_EQ(Now(), (DpcShown{4, 2, 2, false, true, false, true}));
    EXPECT_EQ(control->GetRecvTimeoutMs(), before);
}

TEST_F(DpcButtonsTest, ATimeOutThatCannotBeSetIsAWarningAndNothingIsAsked)
{
    Connected(Answered(-1));
    // The socket is gone, though nothing has noticed yet: its time-out cannot be read.
    CurrentControl(TestContext())->ShutdownSocket();
    OnDpcSearch(TestContext());
    ASSERT_TRUE(JobEnds());
    EXPECT_EQ(messages.messages(),
              (std::vector<std::pair<std::string, std::string>>{{"Set the data receiving timeout failed", "Warning"}}));
    EXPECT_TRUE(camera().read(8).empty());
    EXPECT_EQ(Now(), (DpcShown{2, 1, 2, false, false, false, true}));
}

TEST_F(DpcButtonsTest, DisconnectEndsTheWaitAtOnce)
{
    Connected(Answered(-1));
    OnDpcSearch(TestContext());
    EXPECT_EQ(camera().read(8), CameraCommand(50));
    const auto pressed = Clock::now();
    DisconnectNetworkPanel(TestContext());
    ASSERT_TRUE(JobEnds());
    std::printf("the search wait ended %lld ms after Disconnect\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed).count()));
    // What Disconnect showed stays: the wait's end shows nothing.
    EXPECT_EQ(Now(), (DpcShown{1, 0, 0, false, false, false, false}));
    EXPECT_FALSE(TestContext().g_dpcSearching);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(CurrentSession(TestContext())->StopRequested());
}

TEST_F(DpcButtonsTest, AStoppedJobEndsTheWait)
{
    // As when the program closes: its runner asks the running job to stop.
    Connected(Answered(-1));
    const auto control = CurrentControl(TestContext());
    OnDpcSearch(TestContext());
    EXPECT_EQ(camera().read(8), CameraCommand(50));
    jobs.cancelRunning();
    ASSERT_TRUE(JobEnds());
    EXPECT_FALSE(control->HasSocket());
}

TEST_F(DpcButtonsTest, ATabSwitchDuringTheWaitShowsTheGroupAsItWas)
{
    Connected(Answered(-1));
    OnDpcSearch(TestContext());
    EXPECT_EQ(camera().read(8), CameraCommand(50));
    TestContext().g_netPanel.view = nullptr;   // the tab goes
    FakeSurface again = test::DpcForm();
    NetworkPanel panel;
    panel.OnCreate(again, TestContext());
    EXPECT_EQ(again.text(netctl::kDpcMessage), Searching(2));
    EXPECT_EQ(again.text(netctl::kDpcHint), DpcHintText(1));
    // The stage names the button; the window takes no input but Disconnect until the wait ends.
    EXPECT_TRUE(again.isEnabled(netctl::kDpcSearch));
    camera().write(DpcReplyBytes(50, 6));
    ASSERT_TRUE(JobEnds());
    EXPECT_EQ(again.text(netctl::kDpcMessage), DpcMessageText(7));
    EXPECT_TRUE(again.isEnabled(netctl::kDpcDelete));
    EXPECT_FALSE(again.isEnabled(netctl::kDpcSearch));
    panel.OnDestroy();
}

// The search's answer names the scene for the camera of the last handshake, whatever the stream
// connection says when it arrives: here it is down and tells nothing.
TEST_F(DpcButtonsTest, TheAnswersRowFollowsTheLastHandshakeNotTheLiveStream)
{
    const struct {
        const char* name;
        std::array<uint8_t, 4> identity;
        int row;
    } cases[] = {
        {"box camera", {8, 4, 21, 1}, 4},
        {"pan/tilt dome", {8, 4, 3, 1}, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t current = CurrentSession(TestContext())->id();
        ApplySessionEvent(TestContext(), {current, IdentityEvent{DescribeCamera(c.identity), 1280, 720, true}});
        Connected(Answered(-1));
        SetStream(StreamInfo{});   // the stream has dropped
        OnDpcSearch(TestContext());
        EXPECT_EQ(camera().read(8), CameraCommand(50));
        camera().write(DpcReplyBytes(50, 1));
        ASSERT_TRUE(JobEnds());
        EXPECT_EQ(Now(), (DpcShown{c.row, 1, 2, false, true, false, true}));
    }
    // The dome's handshake tells nothing of the next session's camera, which has had none.
    UseConnectedCamera();
    Connected(Answered(-1));
    OnDpcSearch(TestContext());
    EXPECT_EQ(camera().read(8), CameraCommand(50));
    camera().write(DpcReplyBytes(50, 1));
    ASSERT_TRUE(JobEnds());
    EXPECT_EQ(TestContext().g_dpcMsgIndex, 4);
}

TEST_F(DpcButtonsTest, StateEventsOfTheCurrentSessionOnly)
{
    const uint64_t current = CurrentSession(TestContext())->id();
    Show({1, 0, 0, false, false, false, false});
    ApplySessionEvent(TestContext(), {current + 1, Answered(0)});
    EXPECT_EQ(Now(), (DpcShown{1, 0, 0, false, false, false, false}));
    ApplySessionEvent(TestContext(), {current, DpcStateEvent{}});
    EXPECT_EQ(TestContext().g_dpcMsgIndex, 10);
    ApplySessionEvent(TestContext(), {current, Answered(0)});
    EXPECT_EQ(Now(), (DpcShown{0, 2, 1, true, false, false, false}));
}

}  // namespace
}  // namespace lv
