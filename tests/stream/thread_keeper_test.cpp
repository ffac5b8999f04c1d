// The keeper of the connection threads: ended threads are joined, running ones told to stop.
#include "app/base/thread_keeper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "fake_camera.h"

namespace lv {
namespace {

using namespace std::chrono_literals;

TEST(ThreadKeeper, EndedThreadsAreJoinedByReap)
{
    ThreadKeeper keeper;
    std::atomic<bool> release{false};
    ASSERT_TRUE(keeper.Launch("a", [&] { while (!release) std::this_thread::sleep_for(1ms); }, nullptr));
    ASSERT_TRUE(keeper.Launch("b", [] {}, nullptr));
    // b returns at once while a spins until released, so polling until Reap returns 1 waits for b
    // to end, and Count then confirms only a's thread is still kept.
    EXPECT_TRUE(test::WaitUntil([&] { return keeper.Reap() == 1; }, 1000));
    EXPECT_EQ(keeper.Count(), 1u);
    release = true;
    EXPECT_TRUE(test::WaitUntil([&] { return keeper.Reap() == 0; }, 1000));
    EXPECT_EQ(keeper.Count(), 0u);
}

TEST(ThreadKeeper, StopAllTellsEveryThreadAndJoinsIt)
{
    ThreadKeeper keeper;
    std::atomic<int> stops{0};
    // The flag is shared by all three routines and all three stop callbacks, so any one stop call
    // would end every worker; stops still has to reach 3.
    auto flag = std::make_shared<std::atomic<bool>>(true);
    for (int i = 0; i < 3; ++i)
        keeper.Launch(
            "worker", [flag] { while (*flag) std::this_thread::sleep_for(1ms); },
            [flag, &stops] {
                ++stops;
                *flag = false;
            });
    // The routines only end when a stop callback clears the flag, so this passing within the limit
    // shows StopAll called the callbacks before joining.
    EXPECT_TRUE(keeper.StopAll(1000ms));
    EXPECT_EQ(stops, 3);
    EXPECT_EQ(keeper.Count(), 0u);
}

TEST(ThreadKeeper, TheRoutineLetsGoOfItsObjectBeforeItCountsAsEnded)
{
    ThreadKeeper keeper;
    auto object = std::make_shared<int>(7);
    std::weak_ptr<int> weak = object;
    // The moved-in capture is the object's only owner, so weak expires only once the launched
    // routine itself is destroyed.
    keeper.Launch("holder", [object = std::move(object)] {}, nullptr);
    EXPECT_TRUE(test::WaitUntil([&] { return keeper.Reap() == 0; }, 1000));
    // This is checked as soon as Reap reports nothing left, so the capture must already be gone by
    // then.
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace lv
