#pragma once
// Posting work to the user-interface thread. Worker threads never touch widgets; they post a
// task here and the UI thread runs it. The Qt layer installs a dispatcher over its event loop;
// tests install a ManualDispatcher and drain it themselves.

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace lv {

using UiTask = std::function<void()>;

class UiDispatcher {
public:
    virtual ~UiDispatcher() = default;
    virtual void post(UiTask task) = 0;
    virtual bool onUiThread() const = 0;
};

// Installs the dispatcher used by PostToUi; null restores the built-in manual one.
void SetUiDispatcher(UiDispatcher* dispatcher);
UiDispatcher& CurrentUiDispatcher();

// Runs the task on the UI thread later; never waits for it.
void PostToUi(UiTask task);
bool OnUiThread();

// A dispatcher whose queue is drained by whoever owns the "UI thread" of a test.
class ManualDispatcher : public UiDispatcher {
public:
    ManualDispatcher();
    void post(UiTask task) override;
    bool onUiThread() const override;
    // Runs every queued task (including ones queued while draining); returns how many ran.
    int drain();
    // Makes the calling thread the UI thread.
    void adoptCurrentThread();

private:
    mutable std::mutex m_mutex;   // guards m_tasks
    std::deque<UiTask> m_tasks;
    std::thread::id m_uiThread;   // written by the owner before workers start
};

}  // namespace lv
