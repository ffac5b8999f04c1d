#pragma once
// Waits that their thread's owner can cut short. Every wait of a connection or job thread is
// cut into short slices that look at a keep-going test between them, so Disconnect and program
// exit end them within a fraction of a second.

#include <functional>

namespace lv {

using KeepGoing = std::function<bool()>;

// How long one slice of a stoppable wait lasts.
inline constexpr int kWaitSliceMs = 50;

// Sleeps `ms`, or less when keepGoing() turns false; returns keepGoing().
bool SleepWhile(int ms, const KeepGoing& keepGoing);

}  // namespace lv
