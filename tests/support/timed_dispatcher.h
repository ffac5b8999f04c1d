#pragma once
// A test's stand-in for the UI thread that times every task it runs. The program's rule is that
// no task holds the UI thread while the camera is waited for; the camera's shortest wait is
// ten seconds, so a task that holds the thread for a second or more broke the rule, whatever
// the build type and however fast the camera happened to answer.
#include <algorithm>
#include <chrono>
#include <functional>

#include "base/dispatcher.h"
#include "fake_camera.h"

namespace lv::test {

class TimedDispatcher : public ManualDispatcher {
public:
    using Clock = std::chrono::steady_clock;

    // Runs every queued task, each timed; returns how many ran.
    int drainTimed()
    {
        int ran = 0;
        for (Task task; takeNext(task); ++ran)
            runTimed(task);
        return ran;
    }

    // Runs `work` on this thread as the UI thread would run a button's handler, timed.
    void runTimed(const std::function<void()>& work)
    {
        const Clock::time_point start = Clock::now();
        work();
        m_longest = std::max(m_longest, Clock::now() - start);
    }

    // The longest a task held the thread since the last reset.
    Clock::duration longest() const { return m_longest; }
    void resetLongest() { m_longest = Clock::duration::zero(); }

private:
    Clock::duration m_longest = Clock::duration::zero();
};

// Drains `ui`, timing its tasks, and tests `condition` until it holds or `timeoutMs` has passed.
inline bool DrainUntil(TimedDispatcher& ui, const std::function<bool()>& condition, int timeoutMs)
{
    return WaitUntil(
        [&] {
            ui.drainTimed();
            return condition();
        },
        timeoutMs);
}

}  // namespace lv::test
