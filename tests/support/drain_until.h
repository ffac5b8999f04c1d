#pragma once
// Runs a test's stand-in for the UI thread: drains its queue until a condition holds.
#include <functional>

#include "base/dispatcher.h"
#include "fake_camera.h"

namespace lv::test {

// Drains `ui` and tests `condition` until it holds or `timeoutMs` has passed.
inline bool DrainUntil(ManualDispatcher& ui, const std::function<bool()>& condition, int timeoutMs)
{
    return WaitUntil(
        [&] {
            ui.drain();
            return condition();
        },
        timeoutMs);
}

}  // namespace lv::test
