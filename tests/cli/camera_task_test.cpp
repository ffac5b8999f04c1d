// One camera of a tool run, fed its session's events by hand: when a stream drop ends the run,
// and when the verb's own work does.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "base/dispatcher.h"
#include "cli/camera_task.h"
#include "cli/verbs.h"
#include "session_recorder.h"

namespace lv::cli {
namespace {

constexpr char kTransferReason[] = "Updating failed at 66 %: the camera closed the connection";

// A restarting camera closes both connections. Whether the stream's close reaches the main
// thread before or after the transfer has let its hold go is up to the threads; these cases put
// the drop after the hold, where it once ended the run with "stream lost" and the transfer's own
// reason was dropped.
TEST(CameraTaskTest, AStreamDropAfterTheWorkLetItsHoldGoLeavesTheReasonToTheWork)
{
    struct Case {
        const char* what;
        bool workHolds;              // the work holds the control connection, then lets it go
        const char* reportedError;   // what the run reports
        bool endedByTheDrop;         // the run is over before the work returns
    };
    const Case cases[] = {
        {"a transfer that held the connection", true, kTransferReason, false},
        {"work that never held it", false, "stream lost: camera closed the stream", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::promise<void> holdGone, go;
        std::shared_future<void> goSignal = go.get_future().share();
        VerbSpec verb{};
        verb.name = "held";
        verb.needs = Needs::kStream;
        verb.run = [&](CameraWork& work) -> std::string {
            if (c.workHolds) {
                CameraSession::ControlHold hold(work.session);
            }
            holdGone.set_value();
            goSignal.wait();
            return kTransferReason;
        };
        CliOptions options;
        options.timeoutMs = 60000;
        ManualDispatcher main;
        CameraTask task("127.0.0.1", options, verb, main, std::make_shared<test::RecordingObserver>());

        task.OnEvent({task.sessionId(), IdentityEvent{}});
        task.OnEvent({task.sessionId(), StatusEvent{SessionStatus::kStreamUp, {}, false, false}});
        ASSERT_EQ(holdGone.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

        task.OnEvent({task.sessionId(), StatusEvent{SessionStatus::kStreamDown, "camera closed the stream", true, false}});
        EXPECT_EQ(task.done(), c.endedByTheDrop);

        go.set_value();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!task.done() && std::chrono::steady_clock::now() < until) {
            main.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        task.StopJobs();
        main.drain();
        ASSERT_TRUE(task.done());
        EXPECT_FALSE(task.report().ok);
        EXPECT_EQ(task.report().error, c.reportedError);
    }
}

}  // namespace
}  // namespace lv::cli
