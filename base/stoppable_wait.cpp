/*
 * Sleeps in pieces of at most half a wait slice (25 ms), testing keepGoing before each piece, so a
 * stop is noticed within about 25 ms.
 */
#include "base/stoppable_wait.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace lv {

bool SleepWhile(int ms, const KeepGoing& keepGoing)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (keepGoing()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return true;
        // E.g. ms = 60 sleeps 25, 25 and 10 ms, then returns true at the next test.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left, kWaitSliceMs / 2)));
    }
    return false;
}

}  // namespace lv
