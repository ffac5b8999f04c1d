#pragma once
// The head firmware upgrade's progress, as the camera reports it to 0:104 once a second while
// the head writes its new firmware. The head may take long; the watch goes on for as long as
// the connection lives, and ends with it.

#include <functional>

#include "base/stoppable_wait.h"
#include "control/camera_control.h"

namespace lv {

inline constexpr int kHeadProgressPollMs = 1000;

enum class HeadWatchEnd {
    kCompleted,        // the head reported 100 % or more
    kStopped,          // keepGoing turned false
    kConnectionEnded,  // the connection went down, or a query failed (the socket was ended)
};

// Asks 0:104 every second and hands each percentage to `percent` (with its trace line), until
// the head reports 100 % or more, keepGoing turns false, or the connection ends. A worker's
// thread: each query waits for its reply.
HeadWatchEnd WatchHeadProgress(CIPCameraControl& control, const KeepGoing& keepGoing,
                               const std::function<void(int percent)>& percent);

}  // namespace lv
