/*
 * Runs queued operations one at a time on a worker thread started in the constructor, and keeps
 * panel input off while any started operation is unfinished. run() counts operations in a shared
 * counter and queues a task that runs the work, then posts its completion to the UI thread. loop()
 * takes tasks in order under m_mutex and runs each unlocked. The destructor sets m_stop and joins,
 * and every task already queued still runs first.
 */
#include "app/base/long_operation.h"

#include "app/base/ui_dispatch.h"

namespace lv {

namespace {
std::mutex g_hookMutex;   // guards g_inputHook
std::function<void(bool)> g_inputHook;
}  // namespace

LongOperations::LongOperations() : m_thread([this] { loop(); }) {}

LongOperations::~LongOperations()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void LongOperations::SetInputHook(std::function<void(bool)> hook)
{
    std::lock_guard lock(g_hookMutex);
    g_inputHook = std::move(hook);
}

void LongOperations::ApplyInputState(bool enabled)
{
    std::function<void(bool)> hook;
    {
        std::lock_guard lock(g_hookMutex);
        // The hook is copied under the lock and called outside it, so a hook that calls
        // SetInputHook cannot deadlock.
        hook = g_inputHook;
    }
    if (hook)
        hook(enabled);
}

void LongOperations::run(std::function<void()> work, std::function<void()> done)
{
    // Only the first of overlapping operations disables input: two runs take the counter 0→1
    // (input off) and then 1→2 (no call).
    if ((*m_pending)++ == 0)
        ApplyInputState(false);
    // Captures the shared counter rather than this, so a completion that runs after the runner is
    // gone still has a live counter.
    auto task = [pending = m_pending, work = std::move(work), done = std::move(done)] {
        work();
        PostToUi([pending, done] {
            if (done)
                done();
            // With two finished operations the counter goes 2→1, then 1→0, and only the last step
            // re-enables input.
            if (--*pending == 0)
                ApplyInputState(true);
        });
    };
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void LongOperations::waitIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void LongOperations::loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // An empty queue here means m_stop woke the loop. A non-empty queue keeps running even
        // after stop.
        if (m_queue.empty())
            return;   // stopping with nothing left to run
        auto task = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        // Unlocked while the task runs, so run() can queue more work and waitIdle() can wait.
        lock.unlock();
        task();
        lock.lock();
        m_busy = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

LongOperations& TheLongOperations()
{
    static LongOperations runner;
    return runner;
}

}  // namespace lv
