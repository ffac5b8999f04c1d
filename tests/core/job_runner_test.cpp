// Jobs: they run off the owner's thread one at a time in order, their progress and results come
// back on the owner's thread, the busy hook brackets them, and stopping the runner cancels the
// queue, stops the running job and joins it without delivering anything afterwards.
#include "base/job_runner.h"
#include "test_latch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lv {
namespace {

// SetUp makes the test thread the owner, so callbacks posted to the owner run only when a test
// calls drain. busyStates records every call of the busy hook in order.
class JobRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { owner.adoptCurrentThread(); }
    ManualDispatcher owner;
    std::vector<bool> busyStates;
};

TEST_F(JobRunnerTest, WorkRunsOffTheOwnerThreadAndItsResultComesBackOnIt)
{
    JobRunner jobs(owner);
    jobs.setBusyHook([this](bool busy) { busyStates.push_back(busy); });
    const std::thread::id ownerThread = std::this_thread::get_id();
    std::atomic<bool> ranElsewhere{false};
    std::optional<int> result;
    std::thread::id deliveredOn;
    jobs.run<int>([&](JobContext&) {
        ranElsewhere = std::this_thread::get_id() != ownerThread;
        return 42;
    }, [&](int value) {
        result = value;
        deliveredOn = std::this_thread::get_id();
    });
    EXPECT_TRUE(jobs.busy());
    // Busy turns on as soon as run is called, before the job has finished.
    EXPECT_EQ(busyStates, std::vector<bool>{true});
    jobs.waitIdle();
    EXPECT_TRUE(ranElsewhere);
    EXPECT_FALSE(result.has_value());   // the result waits for the owner's thread
    owner.drain();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(deliveredOn, ownerThread);
    EXPECT_FALSE(jobs.busy());
    // After the drain, busy is off and the hook has seen exactly one true followed by one false.
    EXPECT_EQ(busyStates, (std::vector<bool>{true, false}));
}

TEST_F(JobRunnerTest, QueuedJobsRunInOrderAndBusyEndsOnceAtTheEnd)
{
    JobRunner jobs(owner);
    jobs.setBusyHook([this](bool busy) { busyStates.push_back(busy); });
    std::mutex mutex;
    std::vector<int> order;
    std::vector<int> delivered;
    for (int i = 0; i < 3; ++i)
        jobs.run<int>([&, i](JobContext&) {
            std::lock_guard lock(mutex);
            order.push_back(i);
            return i;
        }, [&](int i) { delivered.push_back(i); });
    jobs.waitIdle();
    owner.drain();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2}));
    // Three queued jobs give one true/false pair, not one per job: busy spans the whole queue.
    EXPECT_EQ(busyStates, (std::vector<bool>{true, false}));
}

TEST_F(JobRunnerTest, ProgressReachesTheOwnerBeforeTheResult)
{
    JobRunner jobs(owner);
    std::vector<std::string> seen;
    jobs.run<void>([](JobContext& job) {
        job.progress(10, "first");
        job.progress(100, "last");
    }, [&] { seen.push_back("done"); }, [&](int percent, const std::string& step) {
        seen.push_back(std::to_string(percent) + " " + step);
    });
    jobs.waitIdle();
    owner.drain();
    EXPECT_EQ(seen, (std::vector<std::string>{"10 first", "100 last", "done"}));
}

TEST_F(JobRunnerTest, CancellingTheRunningJobLetsTheNextRun)
{
    JobRunner jobs(owner);
    std::optional<bool> first;
    std::optional<bool> second;
    std::atomic<bool> started{false};
    jobs.run<bool>([&](JobContext& job) {
        started = true;
        return job.sleepFor(60000);   // false when stopped
    }, [&](bool slept) { first = slept; });
    jobs.run<bool>([](JobContext& job) { return !job.stopRequested(); }, [&](bool fresh) { second = fresh; });
    // Spinning until the first job has started makes cancelRunning hit that job rather than find
    // the queue idle.
    while (!started)
        std::this_thread::yield();
    // Only the running job is cancelled; the queued second job still runs and sees no stop
    // request.
    jobs.cancelRunning();
    jobs.waitIdle();
    owner.drain();
    EXPECT_EQ(first, false);
    EXPECT_EQ(second, true);   // the next job gets a stop token of its own
}

TEST_F(JobRunnerTest, StopCancelsTheQueueStopsTheRunningJobAndDeliversNothing)
{
    lv::test::Latch running(1);
    std::atomic<bool> sawStop{false};
    std::atomic<bool> queuedRan{false};
    bool delivered = false;
    {
        JobRunner jobs(owner);
        jobs.setBusyHook([this](bool busy) { busyStates.push_back(busy); });
        jobs.run<void>([&](JobContext& job) {
            running.count_down();
            // Blocked until told to stop: a runner that waited for it to finish would hang here.
            while (!job.stopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawStop = true;
        }, [&] { delivered = true; });
        jobs.run<void>([&](JobContext&) { queuedRan = true; }, [&] { delivered = true; });
        running.wait();
        // stop returns only after the running job has seen the stop request, so sawStop is already
        // true on the next line.
        jobs.stop();
        EXPECT_TRUE(sawStop);
        jobs.run<void>([&](JobContext&) { queuedRan = true; });   // refused once stopped
    }
    owner.drain();
    EXPECT_FALSE(queuedRan);
    EXPECT_FALSE(delivered);
    // The hook got its true but never a false: once stopped, nothing more is delivered, including
    // busy going off.
    EXPECT_EQ(busyStates, std::vector<bool>{true});
}

TEST_F(JobRunnerTest, DestroyingTheRunnerStopsItToo)
{
    lv::test::Latch running(1);
    std::atomic<bool> sawStop{false};
    {
        JobRunner jobs(owner);
        jobs.run<void>([&](JobContext& job) {
            running.count_down();
            // sleepFor returns false when stopped, so sawStop being true means the destructor
            // requested a stop rather than waiting out the 60 seconds.
            sawStop = !job.sleepFor(60000);
        });
        running.wait();
    }
    EXPECT_TRUE(sawStop);
}

}  // namespace
}  // namespace lv
