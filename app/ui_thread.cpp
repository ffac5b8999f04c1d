/*
 * Holds the installed dispatcher and routes posts and thread checks through it, or through a
 * built-in manual one.
 */
#include "app/ui_thread.h"

#include <atomic>

namespace lv {

namespace {
ManualDispatcher& BuiltInDispatcher()
{
    // Created on first use and kept for the rest of the run.
    static ManualDispatcher dispatcher;
    return dispatcher;
}
// Atomic, since install and lookup may happen on different threads.
std::atomic<Dispatcher*> g_dispatcher{nullptr};
}  // namespace

void SetUiDispatcher(Dispatcher* dispatcher) { g_dispatcher.store(dispatcher); }

Dispatcher& UiDispatcher()
{
    Dispatcher* d = g_dispatcher.load();
    return d ? *d : BuiltInDispatcher();
}

void PostToUi(Task task) { UiDispatcher().post(std::move(task)); }
bool OnUiThread() { return UiDispatcher().onOwnerThread(); }

}  // namespace lv
