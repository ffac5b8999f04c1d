#include "platform/threads.h"

#include <windows.h>
#include <timeapi.h>

#include <algorithm>
#include <string>
#include <thread>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace lv::platform {

namespace {

// SetThreadDescription came with Windows 10 1607; looked up so that older systems and Wine
// without it still start.
using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// One timer per thread that sleeps. The high-resolution kind (Windows 10 1803) wakes within
// about half a millisecond; without it the timer follows the system's timer step, which
// PreciseSleeps shortens to 1 ms.
HANDLE SleepTimer()
{
    thread_local const struct Timer {
        HANDLE handle;
        Timer()
        {
            handle = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
            if (!handle)
                handle = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        }
        ~Timer()
        {
            if (handle)
                ::CloseHandle(handle);
        }
    } timer;
    return timer.handle;
}

}  // namespace

void NameThisThread(const char* name)
{
    static const auto set = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (!set)
        return;
    const std::string narrow(name);
    set(::GetCurrentThread(), std::wstring(narrow.begin(), narrow.end()).c_str());
}

// The system's timer step shortened for as long as a transfer runs; it is machine-wide and costs
// power, so never for longer.
PreciseSleeps::PreciseSleeps() : m_old(::timeBeginPeriod(1) == TIMERR_NOERROR ? 1 : -1) {}

PreciseSleeps::~PreciseSleeps()
{
    if (m_old > 0)
        ::timeEndPeriod(1);
}

void SleepUntil(std::chrono::steady_clock::time_point when)
{
    const auto left = when - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return;
    const HANDLE timer = SleepTimer();
    LARGE_INTEGER due{};
    due.QuadPart = -std::max<LONGLONG>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() / 100);
    if (timer && ::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        ::WaitForSingleObject(timer, INFINITE);
        return;
    }
    std::this_thread::sleep_until(when);
}

}  // namespace lv::platform
