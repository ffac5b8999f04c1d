// The keeper of the connection threads: ended threads are joined, running ones told to stop.
#include "base/thread_keeper.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    auto flag = std::make_shared<std::atomic<bool>>(true);
    for (int i = 0; i < 3; ++i)
        keeper.Launch(
            "worker", [flag] { while (*flag) std::this_thread::sleep_for(1ms); },
            [flag, &stops] {
                ++stops;
                *flag = false;
            });
    EXPECT_TRUE(keeper.StopAll(1000ms));
    EXPECT_EQ(stops, 3);
    EXPECT_EQ(keeper.Count(), 0u);
}

TEST(ThreadKeeper, TheRoutineLetsGoOfItsObjectBeforeItCountsAsEnded)
{
    ThreadKeeper keeper;
    auto object = std::make_shared<int>(7);
    std::weak_ptr<int> weak = object;
    keeper.Launch("holder", [object = std::move(object)] {}, nullptr);
    EXPECT_TRUE(test::WaitUntil([&] { return keeper.Reap() == 0; }, 1000));
    EXPECT_TRUE(weak.expired());
}

// A thread that never looks at its stop: it can only be left behind. The routine holds nothing
// that the process frees before it ends.
void LaunchStubborn(ThreadKeeper& keeper)
{
    keeper.Launch(
        "stubborn", [] { for (;;) std::this_thread::sleep_for(10ms); }, [] {});
}

// Runs `child` in a forked process, which ends with its return value as exit status unless it
// ends itself. The exit status, or -1 when the process has not ended within a generous bound
// (it is then killed) or did not exit normally.
int StatusOfChild(int (*child)())
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        std::exit(child());   // the normal way out: static destructors and all
    if (pid < 0)
        return -1;
    int status = 0;
    for (const auto giveUp = std::chrono::steady_clock::now() + 60s;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 || std::chrono::steady_clock::now() > giveUp) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
}

// StopAll gives up on a thread that ignores its stop once its bound has passed, says so, and the
// process still exits with the thread left running.
TEST(ThreadKeeper, StopAllGivesUpOnAThreadThatIgnoresItsStopAndTheProcessStillExits)
{
    EXPECT_EQ(StatusOfChild([] {
                  ThreadKeeper keeper;
                  LaunchStubborn(keeper);
                  const auto start = std::chrono::steady_clock::now();
                  if (keeper.StopAll(300ms))
                      return 1;   // claimed to have stopped it
                  if (std::chrono::steady_clock::now() - start < 300ms)
                      return 2;   // gave up before its bound
                  if (keeper.Count() != 0)
                      return 3;   // still holds the thread it left behind
                  return 0;
              }),
              0);
}

// At program exit the program's keeper goes with its scope and does the same with its own
// bound, so a stuck connection thread cannot keep the program from ending.
TEST(ThreadKeeper, ProgramExitIsNotHeldByAThreadThatIgnoresItsStop)
{
    EXPECT_EQ(StatusOfChild([] {
                  {
                      ThreadKeeper keeper;
                      LaunchStubborn(keeper);
                  }
                  return 0;
              }),
              0);
}

}  // namespace
}  // namespace lv
