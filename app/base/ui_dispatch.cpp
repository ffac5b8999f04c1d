/*
 * Routes UI tasks to the installed dispatcher, or to a built-in ManualDispatcher when none is
 * installed, and implements that manual dispatcher's locked queue.
 */
#include "app/base/ui_dispatch.h"

#include <atomic>

namespace lv {

namespace {
ManualDispatcher& BuiltInDispatcher()
{
    // Its UI thread is the thread that first reaches it without an installed dispatcher, because
    // the constructor records the caller's thread id.
    static ManualDispatcher dispatcher;
    return dispatcher;
}
// Atomic, so a dispatcher installed on one thread is seen by posts from worker threads.
std::atomic<UiDispatcher*> g_dispatcher{nullptr};
}  // namespace

void SetUiDispatcher(UiDispatcher* dispatcher) { g_dispatcher.store(dispatcher); }

UiDispatcher& CurrentUiDispatcher()
{
    UiDispatcher* d = g_dispatcher.load();
    return d ? *d : BuiltInDispatcher();
}

void PostToUi(UiTask task) { CurrentUiDispatcher().post(std::move(task)); }
bool OnUiThread() { return CurrentUiDispatcher().onUiThread(); }

ManualDispatcher::ManualDispatcher() : m_uiThread(std::this_thread::get_id()) {}

void ManualDispatcher::post(UiTask task)
{
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

bool ManualDispatcher::onUiThread() const { return std::this_thread::get_id() == m_uiThread; }

int ManualDispatcher::drain()
{
    int ran = 0;
    for (;;) {
        UiTask task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty())
                return ran;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Runs outside the lock, so a task may post more tasks, and the loop picks those up in the
        // same drain.
        task();
        ++ran;
    }
}

void ManualDispatcher::adoptCurrentThread() { m_uiThread = std::this_thread::get_id(); }

}  // namespace lv
