#pragma once
// Long operations of the panels (queries with 10-300 s time-outs, firmware transfers, the
// factory auto-setup, the dead-pixel search) run here, on one worker thread, so the window never
// freezes and video keeps playing. While one runs, panel input is disabled; it is enabled again
// when the operation has ended. Operations run one at a time, in the order they were started.
//
// The operation itself must not touch widgets: it posts its updates (PostToPanel) and messages
// (ShowMessage) like any worker.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace lv {

class LongOperations {
public:
    LongOperations();
    ~LongOperations();   // stops and joins the worker after the running operation
    LongOperations(const LongOperations&) = delete;
    LongOperations& operator=(const LongOperations&) = delete;

    // UI thread. Queues the work; panel input goes off now and comes back after the last queued
    // operation has finished (`done`, if given, runs on the UI thread first).
    void run(std::function<void()> work, std::function<void()> done = {});
    // UI thread: true from run() until the matching input-enable has been posted and run.
    bool running() const { return *m_pending > 0; }
    // Blocks until the queue is empty; for tests and shutdown.
    void waitIdle();

    // Called on the UI thread with false when input must go off and true when it may come back.
    // The Qt layer installs one that disables the shown panel; null means no panel to disable.
    static void SetInputHook(std::function<void(bool enabled)> hook);
    static void ApplyInputState(bool enabled);

private:
    void loop();

    // UI thread only: operations started and not yet finished. Shared with the completions
    // posted to the UI thread, which may run after this object is gone.
    std::shared_ptr<int> m_pending = std::make_shared<int>(0);

    std::mutex m_mutex;                   // guards m_queue, m_stop, m_busy
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    bool m_stop = false;
    bool m_busy = false;
    std::thread m_thread;                 // started in the constructor, joined in the destructor
};

// The program's one runner.
LongOperations& TheLongOperations();

}  // namespace lv
