/*
 * Linux versions of the thread helpers: a name goes through pthreads cut to 15 characters, and
 * PreciseSleeps sets the thread's timer slack with prctl, keeping the old value to restore later.
 */
#include "platform/threads.h"

#include <pthread.h>
#include <sys/prctl.h>

#include <string>
#include <thread>

namespace lv::platform {

void NameThisThread(const char* name)
{
    ::pthread_setname_np(::pthread_self(), std::string(name).substr(0, 15).c_str());
}

PreciseSleeps::PreciseSleeps() : m_old(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0))
{
    ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
}

PreciseSleeps::~PreciseSleeps()
{
    if (m_old > 0)
        ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(m_old), 0, 0, 0);
}

void SleepUntil(std::chrono::steady_clock::time_point when) { std::this_thread::sleep_until(when); }

}  // namespace lv::platform
