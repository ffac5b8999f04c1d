// The dead-pixel procedure through the network panel, against the simulated camera's dead-pixel
// scenarios: the state read after every connect, the three buttons, the camera's restarts in
// between, the search waits as jobs, and Disconnect during a search. The connection threads run
// on a keeper of the test's; their reports and the jobs' results reach the panel through a
// queue the test drains as the program's UI thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/job_runner.h"
#include "base/thread_rules.h"
#include "base/thread_keeper.h"
#include "app/context.h"
#include "app/current_session.h"
#include "app/ui_thread.h"
#include "camsim_process.h"
#include "case_address.h"
#include "deadpixel/dpc_display.h"
#include "ops/operator_texts.h"
#include "e2e_support.h"
#include "fake_surface.h"
#include "message_recorder.h"
#include "tcp_relay.h"
#include "panels/network_panel.h"
#include "reply_headers.h"
#include "temp_config.h"
#include "test_context.h"

namespace lv {
namespace {

using namespace std::chrono_literals;
using namespace netctl;
using Clock = std::chrono::steady_clock;
using test::WaitUntil;

// Generous: these say "it happens". A camera that never answers 1:74 costs the query's 10 s.
constexpr int kLongWaitMs = 40000;

const std::vector<std::string> kSmall = {"--size=320x240", "--loop-seconds=1", "--gop=5", "--no-audio",
                                         "--reboot-downtime-ms=300"};

std::vector<std::string> With(std::vector<std::string> more)
{
    std::vector<std::string> all = kSmall;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

size_t Count(const std::vector<std::string>& items, const std::string& item)
{
    return static_cast<size_t>(std::count(items.begin(), items.end(), item));
}

// Which of the three buttons the panel offers: 0 none, 1 mode, 2 search, 3 delete; -1 several.
int OfferedButton(const test::FakeSurface& view)
{
    int offered = 0;
    const int ids[] = {kDpcMode, kDpcSearch, kDpcDelete};
    for (int i = 0; i < 3; ++i) {
        if (view.isEnabled(ids[i]))
            offered = offered ? -1 : i + 1;
    }
    return offered;
}

class DpcEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifndef LV_CAMSIM_PATH
        GTEST_SKIP() << "the simulated camera is not built";
#else
        ResetContext();
        // The test's thread is the UI thread: no wait for the camera may happen on it.
        MarkThreadResponsive();
        SetUiDispatcher(&dispatcher);
        dispatcher.adoptCurrentThread();
        TestContext().g_jobRunner = &jobs;
        view.declare(kDpcMode, "Dead Pixel Mode", false)
            .declare(kDpcSearch, "Search for the Dead Pixel", false)
            .declare(kDpcDelete, "Delete the dead Pixel", false);
        panel.OnCreate(view, TestContext());
#endif
    }
    void TearDown() override
    {
        EXPECT_TRUE(test::CloseWindow(panel, jobs, keeper, dispatcher));
    }

    // Starts a simulated camera with these options and connects the panel to it.
    bool Connect(const std::string& ip, std::vector<std::string> options)
    {
        return StartCamera(ip, std::move(options)) && ConnectPanel(ip, camera->streamPort());
    }
    bool StartCamera(const std::string& ip, std::vector<std::string> options)
    {
#ifdef LV_CAMSIM_PATH
        camera = std::make_unique<test::CamsimProcess>(LV_CAMSIM_PATH, ip, With(std::move(options)));
#endif
        return camera && camera->ready(30000);
    }
    // Connects the panel to the started camera, its stream through `streamPort`.
    bool ConnectPanel(const std::string& ip, uint16_t streamPort)
    {
        SetCameraServices(TestContext(), {&keeper, {}, streamPort, camera->controlPort(), 0});
        view.setText(kIpAddress, ip);
        Press(kConnect);
        return CurrentSession(TestContext()) != nullptr;
    }
    void Press(int id)
    {
        panel.OnCommand(id);
        dispatcher.drain();
    }
    bool DrainUntil(const std::function<bool()>& condition, int timeoutMs = kLongWaitMs)
    {
        return WaitUntil(
            [&] {
                dispatcher.drain();
                return condition();
            },
            timeoutMs);
    }
    // The panel shows this row and offers this button (stage), with no search waiting.
    bool Shows(int row, int stage, int timeoutMs = kLongWaitMs)
    {
        return DrainUntil(
            [&] {
                return TestContext().g_dpcMsgIndex == row && TestContext().g_dpcStage == stage && OfferedButton(view) == stage &&
                       view.text(kDpcMessage) == DpcMessageText(row) && !jobs.busy();
            },
            timeoutMs);
    }
    std::string Where() const
    {
        return "row " + std::to_string(TestContext().g_dpcMsgIndex) + ", stage " + std::to_string(TestContext().g_dpcStage) + ", offered " +
               std::to_string(OfferedButton(view));
    }
    bool Active() const
    {
        const auto session = CurrentSession(TestContext());
        return session && session->DpcActive();
    }
    size_t Reboots() const { return Count(camera->events(), "reboot"); }

    test::TempConfigDir config;
    test::MessageRecorder messages;
    ManualDispatcher dispatcher;
    JobRunner jobs{dispatcher};
    ThreadKeeper keeper;
    test::FakeSurface view;
    NetworkPanel panel;
    std::unique_ptr<test::CamsimProcess> camera;
};

// Once per kind of reply header the camera sends.
class DpcHeaders : public DpcEndToEnd, public ::testing::WithParamInterface<std::string> {};

TEST_P(DpcHeaders, HardwareProcedureAcrossTheCamerasRestarts)
{
    // The camera's steps: 0, 1, 3, 6.
    ASSERT_TRUE(Connect(test::CaseAddress(71), {test::ReplyHeaderOption(GetParam())}));
    ASSERT_TRUE(Shows(0, 1)) << Where();
    EXPECT_EQ(TestContext().g_dpcHintIndex, 2);

    // Dead Pixel Mode: the camera restarts in its dead-pixel mode; the next connect reads it.
    Press(kDpcMode);
    EXPECT_EQ(TestContext().g_dpcMsgIndex, 1);
    EXPECT_EQ(OfferedButton(view), 0);
    ASSERT_TRUE(Shows(2, 2)) << Where();
    EXPECT_EQ(Reboots(), 1u);
    EXPECT_TRUE(Active());

    // First search: the camera answers 3 within the connection's 10 s. The wait is a job until
    // its result has been delivered.
    panel.OnCommand(kDpcSearch);
    EXPECT_TRUE(jobs.busy());
    ASSERT_TRUE(Shows(4, 2)) << Where();

    // Second search: no reply read; the camera restarts and reports it has finished.
    Press(kDpcSearch);
    EXPECT_EQ(TestContext().g_dpcMsgIndex, 6);
    EXPECT_FALSE(jobs.busy());
    EXPECT_FALSE(Active());
    ASSERT_TRUE(Shows(7, 3)) << Where();
    EXPECT_EQ(Reboots(), 2u);

    Press(kDpcDelete);
    EXPECT_EQ(TestContext().g_dpcMsgIndex, 8);
    EXPECT_EQ(OfferedButton(view), 0);
    ASSERT_TRUE(DrainUntil([&] { return Reboots() == 3; }));
    const std::vector<std::string> dpc = [&] {
        std::vector<std::string> out;
        for (const std::string& c : camera->commands())
            if (c == "1:74" || c == "1:73" || c == "1:50" || c == "1:70")
                out.push_back(c);
        return out;
    }();
    EXPECT_EQ(dpc, (std::vector<std::string>{"1:74", "1:73", "1:74", "1:50", "1:50", "1:74", "1:70"}));
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(DpcEndToEnd, ACameraThatNeverAnswersIsSteppedInSoftwareMode)
{
    ASSERT_TRUE(Connect(test::CaseAddress(72), {"--dpc=none"}));
    ASSERT_TRUE(Shows(2, 2)) << Where();
    EXPECT_EQ(TestContext().g_dpcHintIndex, 1);
    Press(kDpcSearch);
    EXPECT_FALSE(jobs.busy());
    EXPECT_EQ(TestContext().g_dpcMsgIndex, 4);
    EXPECT_EQ(OfferedButton(view), 2);
    Press(kDpcSearch);
    ASSERT_TRUE(Shows(7, 3)) << Where();
    EXPECT_TRUE(DrainUntil([&] { return Count(camera->commands(), "1:50") == 2; }));
}

TEST_P(DpcHeaders, AReportedSearchWaitsForItsAnswerAndPutsTheTimeOutBack)
{
    ASSERT_TRUE(Connect(test::CaseAddress(73), {"--dpc=-1,8", test::ReplyHeaderOption(GetParam())}));
    ASSERT_TRUE(Shows(2, 2)) << Where();
    EXPECT_EQ(TestContext().g_dpcHintIndex, 1);
    panel.OnCommand(kDpcSearch);
    EXPECT_TRUE(jobs.busy());
    EXPECT_TRUE(Active());
    ASSERT_TRUE(DrainUntil([&] { return !jobs.busy(); })) << Where();
    EXPECT_EQ(TestContext().g_dpcMsgIndex, 12);
    EXPECT_EQ(OfferedButton(view), 0);
    EXPECT_EQ(CurrentControl(TestContext())->GetRecvTimeoutMs(), 10000);
    EXPECT_TRUE(messages.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Headers, DpcHeaders, test::ReplyHeaders(), test::ReplyHeaderName);

TEST_F(DpcEndToEnd, TheSecondHardwareSearchReadsNoReply)
{
    ASSERT_TRUE(Connect(test::CaseAddress(74), {"--dpc=3"}));
    ASSERT_TRUE(Shows(4, 2)) << Where();
    Press(kDpcSearch);
    EXPECT_FALSE(jobs.busy());
    EXPECT_EQ(TestContext().g_dpcMsgIndex, 6);
    EXPECT_EQ(OfferedButton(view), 0);
    EXPECT_TRUE(DrainUntil([&] { return camera->received("1:50") && Reboots() == 1; }));
}

TEST_F(DpcEndToEnd, SearchDoesNothingInTheHardwareStepsWithoutOne)
{
    const std::pair<const char*, int> cases[] = {{"2", 2}, {"4", 4}, {"5", 2}};
    int n = 0;
    for (const auto& [mode, row] : cases) {
        SCOPED_TRACE(mode);
        DisconnectCurrentCamera(TestContext());
        ASSERT_TRUE(DrainUntil([] { return CurrentSession(TestContext()) == nullptr; }));
        ASSERT_TRUE(Connect(test::CaseAddress(75 + n++), {std::string("--dpc=") + mode}));
        ASSERT_TRUE(Shows(row, 2)) << Where();
        Press(kDpcSearch);
        EXPECT_FALSE(jobs.busy());
        EXPECT_EQ(TestContext().g_dpcMsgIndex, row);
        EXPECT_EQ(OfferedButton(view), 2);
        // Whatever the panel sent, the camera has logged by now that its connection is up.
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(camera->received("1:50"));
    }
}

TEST_F(DpcEndToEnd, FinishedAtConnectOffersOnlyDelete)
{
    ASSERT_TRUE(Connect(test::CaseAddress(78), {"--dpc=6"}));
    ASSERT_TRUE(Shows(7, 3)) << Where();
    EXPECT_EQ(TestContext().g_dpcHintIndex, 0);
    Press(kDpcDelete);
    EXPECT_EQ(TestContext().g_dpcMsgIndex, 8);
    EXPECT_EQ(TestContext().g_dpcStage, 0);
    EXPECT_EQ(OfferedButton(view), 0);
    EXPECT_TRUE(DrainUntil([&] { return camera->received("1:70") && Reboots() == 1; }));
}

TEST_F(DpcEndToEnd, RepliesInPiecesAreAssembled)
{
    ASSERT_TRUE(Connect(test::CaseAddress(79), {"--dpc=-1,6", "--fault-split-replies=5"}));
    ASSERT_TRUE(Shows(2, 2)) << Where();
    Press(kDpcSearch);
    ASSERT_TRUE(Shows(7, 3)) << Where();
}

TEST_F(DpcEndToEnd, DisconnectEndsASearchThatWaits)
{
    // The camera takes the search and never answers: the wait would last five minutes.
    ASSERT_TRUE(Connect(test::CaseAddress(80), {"--dpc=-1,8", "--fault-withhold=1:50"}));
    ASSERT_TRUE(Shows(2, 2)) << Where();
    Press(kDpcSearch);
    ASSERT_TRUE(DrainUntil([&] { return camera->received("1:50"); }));
    EXPECT_TRUE(jobs.busy());
    EXPECT_TRUE(TestContext().g_dpcSearching);
    const auto pressed = Clock::now();
    Press(kDisconnect);
    ASSERT_TRUE(DrainUntil([&] { return !jobs.busy(); }));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed).count();
    std::printf("the search wait ended %lld ms after Disconnect\n", static_cast<long long>(took));
    EXPECT_EQ(TestContext().g_dpcMsgIndex, 1);
    EXPECT_FALSE(TestContext().g_dpcSearching);
    EXPECT_EQ(view.text(kStatus), "Disconnected");
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(DrainUntil([] { return CurrentSession(TestContext()) == nullptr; }));
}

// The row after a search names the scene for the camera the last handshake described, also
// when the answer comes while the stream is down: a dome is told to look for bright pixels
// next, not to cover its lens.
TEST_F(DpcEndToEnd, ADomesSearchAnswerAfterAStreamDropGivesTheDomesRow)
{
    // A pan/tilt dome (type code 3) that reports -1 and answers its search with 1, three
    // seconds after it; its stream goes through a relay the test cuts meanwhile.
    ASSERT_TRUE(StartCamera(test::CaseAddress(81), {"--identity=8.4.3.1", "--dpc=-1,1", "--fault-reply-delay=3000",
                                           "--fault-only=1:50"}));
    test::TcpRelay stream(test::CaseAddress(81), camera->streamPort());
    ASSERT_NE(stream.port(), 0);
    ASSERT_TRUE(ConnectPanel(test::CaseAddress(81), stream.port()));
    ASSERT_TRUE(Shows(2, 2)) << Where();
    panel.OnCommand(kDpcSearch);
    ASSERT_TRUE(DrainUntil([&] { return camera->received("1:50"); }));
    stream.Cut();
    ASSERT_TRUE(DrainUntil([] {
        const auto s = CurrentStream(TestContext());
        return s && !s->m_bConnected;
    }));
    ASSERT_TRUE(DrainUntil([&] { return !jobs.busy(); })) << Where();
    EXPECT_EQ(TestContext().g_dpcMsgIndex, 14);
    EXPECT_EQ(view.text(kDpcMessage), DpcMessageText(14));
    EXPECT_EQ(TestContext().g_dpcStage, 2);
    EXPECT_EQ(OfferedButton(view), 2);
    // The stream never came back meanwhile: the answer came while it was down.
    const auto s = CurrentStream(TestContext());
    EXPECT_TRUE(s && !s->m_bConnected);
    EXPECT_TRUE(messages.messages().empty());
}

}  // namespace
}  // namespace lv
