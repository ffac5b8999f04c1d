#pragma once
// The program's UI thread as the rest of the program reaches it: tasks posted here run on it,
// in order. The Qt layer installs a dispatcher over its event loop; tests install a
// ManualDispatcher and drain it themselves.

#include "base/dispatcher.h"

namespace lv {

// Installs the dispatcher used by PostToUi; null restores the built-in manual one.
void SetUiDispatcher(Dispatcher* dispatcher);
Dispatcher& UiDispatcher();

// Runs the task on the UI thread later; never waits for it.
void PostToUi(Task task);
bool OnUiThread();

}  // namespace lv
