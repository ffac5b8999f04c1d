/*
 * Runs queued jobs one at a time on a single worker thread and delivers their completions and
 * progress by posting to the owner's dispatcher. A mutex guards the queue, the running job's
 * stop_source and the busy and stopping flags. The shared OwnerSide holds the owner-only pending
 * count, busy hook and alive flag, and lives on in posted tasks. stop() clears alive only after
 * joining the worker, so a posted task that runs after stop does nothing.
 */
#include "base/job_runner.h"

#include <chrono>

namespace lv {

JobContext::JobContext(std::stop_token stop, ProgressFn progress)
    : m_stop(std::move(stop)), m_progress(std::move(progress))
{
}

void JobContext::progress(int percent, const std::string& step) const
{
    if (m_progress)
        m_progress(percent, step);
}

bool JobContext::sleepFor(int ms) const
{
    std::mutex mutex;
    std::condition_variable_any woken;
    // The predicate is always false, so the wait ends only at the time-out or on a stop request,
    // and the stop check decides the answer. For example, sleepFor(500) with a stop at 100 ms
    // returns false after about 100 ms.
    std::unique_lock lock(mutex);
    return !woken.wait_for(lock, m_stop, std::chrono::milliseconds(ms), [] { return false; }) &&
           !m_stop.stop_requested();
}

JobRunner::JobRunner(Dispatcher& owner) : m_owner(owner), m_thread([this] { loop(); }) {}

JobRunner::~JobRunner() { stop(); }

bool JobRunner::busy() const { return m_ownerSide->pending > 0; }

void JobRunner::setBusyHook(std::function<void(bool)> hook) { m_ownerSide->busyHook = std::move(hook); }

void JobRunner::enqueue(Job job, ProgressFn progress)
{
    const std::shared_ptr<OwnerSide> side = m_ownerSide;
    if (!side->alive)
        return;
    // The hook fires only when pending goes from 0 to 1; the matching decrement happens in the
    // completion that loop() posts.
    if (side->pending++ == 0 && side->busyHook)
        side->busyHook(true);
    // Progress reports travel to the owner like the result, and stop with the runner.
    ProgressFn posted;
    if (progress) {
        // Reports are posted from the worker with the side captured, so a report that reaches the
        // owner after stop() is dropped.
        posted = [this, side, progress = std::move(progress)](int percent, const std::string& step) {
            m_owner.post([side, progress, percent, step] {
                if (side->alive)
                    progress(percent, step);
            });
        };
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_queue.emplace_back(std::move(job), std::move(posted));
    }
    m_wake.notify_one();
}

void JobRunner::cancelRunning()
{
    std::lock_guard lock(m_mutex);
    m_running.request_stop();
}

void JobRunner::waitIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_stopping || (m_queue.empty() && !m_busy); });
}

void JobRunner::stop()
{
    std::deque<std::pair<Job, ProgressFn>> cancelled;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        cancelled.swap(m_queue);
        m_running.request_stop();
    }
    m_wake.notify_all();
    m_idle.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_ownerSide->alive = false;
    // What the cancelled jobs hold (sessions, files) is let go here, on the owner's thread.
    cancelled.clear();
}

void JobRunner::loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        auto [job, progress] = std::move(m_queue.front());
        m_queue.pop_front();
        // Each job gets a fresh stop_source, so a cancel meant for one job does not leave the next
        // one already stopped.
        m_running = std::stop_source();
        JobContext context(m_running.get_token(), std::move(progress));
        m_busy = true;
        lock.unlock();

        Task completion = job(context);
        job = nullptr;   // what the job held goes before its result is announced
        const std::shared_ptr<OwnerSide> side = m_ownerSide;
        m_owner.post([side, completion = std::move(completion)] {
            if (!side->alive)
                return;
            if (completion)
                completion();
            if (--side->pending == 0 && side->busyHook)
                side->busyHook(false);
        });

        lock.lock();
        m_busy = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

}  // namespace lv
