#pragma once
// Thread names for debuggers and the system's tools, and sleeps shorter than the system's
// usual granularity.

#include <chrono>

namespace lv::platform {

// Up to 15 characters show here (the kernel's limit); Windows keeps them whole.
void NameThisThread(const char* name);

// While one lives, this thread's sleeps end close to when they were asked to: the kernel's
// default timer slack of 50 us here, and Windows' timer step of about 15.6 ms, would add to
// every one of a transfer's thousands of 1 ms pauses.
class PreciseSleeps {
public:
    PreciseSleeps();
    ~PreciseSleeps();
    PreciseSleeps(const PreciseSleeps&) = delete;
    PreciseSleeps& operator=(const PreciseSleeps&) = delete;

private:
    long m_old = -1;
};

// Sleeps until `when` (returns at once when it passed), as precisely as the system can: a
// high-resolution waitable timer on Windows.
void SleepUntil(std::chrono::steady_clock::time_point when);

}  // namespace lv::platform
