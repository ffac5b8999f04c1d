/*
 * Keeps each launched thread in a list with an ended flag, which the thread sets after its routine
 * returns. Launch reaps first, then starts and lists the new thread. Reap joins the flagged
 * threads outside the lock. StopAll calls the stop functions, then reaps every 10 ms until no
 * thread runs or the bound passes. After an earlier StopAll that succeeded, the destructor's
 * StopAll finds an empty list.
 */
#include "base/thread_keeper.h"

#include <vector>

#include "base/trace.h"

namespace lv {

ThreadKeeper::~ThreadKeeper() { StopAll(kExitBound); }

bool ThreadKeeper::Launch(std::string name, std::function<void()> routine, std::function<void()> stop)
{
    Reap();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread;
    try {
        // The lambda is mutable so the routine can be cleared inside it. A thread that ends before
        // it is listed is joined by a later Reap.
        thread = std::thread([routine = std::move(routine), ended]() mutable {
            routine();
            routine = nullptr;   // let go of whatever the routine held before saying "ended"
            ended->store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // std::thread reports a failed start by throwing; nothing is listed then, and routine and
        // stop are dropped.
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_kept.push_back(Kept{std::move(name), std::move(thread), std::move(stop), std::move(ended)});
    return true;
}

size_t ThreadKeeper::Reap()
{
    std::list<Kept> finished;
    size_t running = 0;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_kept.begin(); it != m_kept.end();) {
            if (it->ended->load(std::memory_order_acquire)) {
                auto next = std::next(it);
                // splice moves the node without copying the thread, so the join can wait until the
                // lock is dropped.
                finished.splice(finished.end(), m_kept, it);
                it = next;
            } else {
                ++running;
                ++it;
            }
        }
    }
    // An ended thread has only its return left to do, so these joins are immediate.
    for (Kept& k : finished)
        k.thread.join();
    return running;
}

void ThreadKeeper::RequestStopAll()
{
    std::vector<std::function<void()>> stops;
    {
        std::lock_guard lock(m_mutex);
        for (Kept& k : m_kept)
            if (!k.ended->load(std::memory_order_acquire))
                stops.push_back(k.stop);
    }
    // The stops run unlocked, so a stop that calls back into the keeper does not block on the
    // non-recursive m_mutex.
    for (auto& stop : stops)
        if (stop)
            stop();
}

bool ThreadKeeper::StopAll(std::chrono::milliseconds bound)
{
    RequestStopAll();

    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Polls every 10 ms; with the 5000 ms default, that is about 500 Reaps before giving up.
    while (Reap() > 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            std::lock_guard lock(m_mutex);
            for (Kept& k : m_kept) {
                Trace("thread %s did not end in time\n", k.name.c_str());
                // Only at exit: joining could hang the program's end for good.
                k.thread.detach();
            }
            m_kept.clear();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

size_t ThreadKeeper::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_kept.size();
}

}  // namespace lv
