/*
 * Checks LongOperations: work passed to run executes off the UI thread, user input is switched off
 * through the input hook while any operation runs, and each done callback and the return of input
 * reach the UI thread through the dispatcher. The fixture installs a ManualDispatcher as the UI
 * dispatcher and records the hook's calls. TearDown removes both so later tests see neither.
 */
#include "app/base/long_operation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/base/ui_dispatch.h"

namespace lv {
namespace {

class LongOperationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dispatcher.adoptCurrentThread();
        SetUiDispatcher(&dispatcher);
        LongOperations::SetInputHook([this](bool enabled) { inputStates.push_back(enabled); });
    }
    void TearDown() override
    {
        LongOperations::SetInputHook(nullptr);
        SetUiDispatcher(nullptr);
    }
    ManualDispatcher dispatcher;
    std::vector<bool> inputStates;
};

TEST_F(LongOperationTest, InputIsOffWhileWorkRunsOffTheUiThreadAndBackAfterDone)
{
    LongOperations ops;
    std::atomic<bool> ranOffUi{false};
    std::thread::id ui = std::this_thread::get_id();
    bool doneRan = false;
    ops.run([&] { ranOffUi = std::this_thread::get_id() != ui; }, [&] { doneRan = true; });
    EXPECT_TRUE(ops.running());
    // Input goes off at the moment run is called, before the work has run.
    EXPECT_EQ(inputStates, std::vector<bool>{false});
    ops.waitIdle();
    EXPECT_TRUE(ranOffUi);
    EXPECT_FALSE(doneRan);   // `done` waits for the UI thread
    dispatcher.drain();
    EXPECT_TRUE(doneRan);
    EXPECT_FALSE(ops.running());
    EXPECT_EQ(inputStates, (std::vector<bool>{false, true}));
}

TEST_F(LongOperationTest, QueuedOperationsRunInOrderAndInputComesBackOnceAtTheEnd)
{
    LongOperations ops;
    std::vector<int> order;
    std::mutex orderMutex;
    for (int i = 0; i < 3; ++i)
        ops.run([&, i] {
            std::lock_guard lock(orderMutex);
            order.push_back(i);
        });
    ops.waitIdle();
    dispatcher.drain();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    // Three queued operations switch input off once and on once, not once per operation.
    EXPECT_EQ(inputStates, (std::vector<bool>{false, true}));
}

TEST_F(LongOperationTest, DestructorFinishesTheRunningOperation)
{
    std::atomic<bool> finished{false};
    {
        LongOperations ops;
        ops.run([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
        ops.waitIdle();
    }
    EXPECT_TRUE(finished);
    // Runs anything the finished operation left queued for the UI thread while the fixture's
    // dispatcher is still installed.
    dispatcher.drain();
}

}  // namespace
}  // namespace lv
