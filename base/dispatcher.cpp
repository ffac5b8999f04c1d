/*
 * Queues tasks under a mutex for the owner thread to run. Workers post; the owner drains the queue
 * by hand or, in the blocking variant, sleeps on the condition variable until a task or the
 * deadline arrives. Tasks run outside the lock, so a task may post more.
 */
#include "base/dispatcher.h"

namespace lv {

ManualDispatcher::ManualDispatcher() : m_owner(std::this_thread::get_id()) {}

void ManualDispatcher::post(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_posted.notify_all();
}

bool ManualDispatcher::onOwnerThread() const { return std::this_thread::get_id() == m_owner; }

bool ManualDispatcher::takeNext(Task& task)
{
    std::lock_guard lock(m_mutex);
    if (m_tasks.empty())
        return false;
    task = std::move(m_tasks.front());
    m_tasks.pop_front();
    return true;
}

int ManualDispatcher::drain()
{
    int ran = 0;
    // takeNext is called again after each task, so tasks posted during the drain also run in this
    // call.
    for (Task task; takeNext(task); ++ran)
        task();
    return ran;
}

void ManualDispatcher::adoptCurrentThread() { m_owner = std::this_thread::get_id(); }

bool BlockingDispatcher::runUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline)
{
    while (!done()) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            // On time-out the answer is whatever done() says at that moment.
            if (!m_posted.wait_until(lock, deadline, [this] { return !m_tasks.empty(); }))
                return done();
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
    return true;
}

}  // namespace lv
