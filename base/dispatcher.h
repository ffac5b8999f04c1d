#pragma once
// Handing work to the thread that owns it. Worker threads never touch what belongs to another
// thread (widgets, panel records, a tool's report); they post a task to the owner's dispatcher
// and the owner runs it. The program's owner is the UI thread (the Qt layer installs a
// dispatcher over its event loop), the command-line tool's is its main thread, and tests drain a
// ManualDispatcher themselves.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace lv {

using Task = std::function<void()>;

class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    // Runs the task on the owner's thread later; never waits for it.
    virtual void post(Task task) = 0;
    virtual bool onOwnerThread() const = 0;
};

// A dispatcher whose queue the owner drains by hand.
class ManualDispatcher : public Dispatcher {
public:
    ManualDispatcher();
    void post(Task task) override;
    bool onOwnerThread() const override;
    // Runs every queued task (including ones queued while draining); returns how many ran.
    int drain();
    // Makes the calling thread the owner.
    void adoptCurrentThread();

protected:
    // Takes the oldest queued task into `task`; false when none is queued.
    bool takeNext(Task& task);

    mutable std::mutex m_mutex;   // guards m_tasks
    std::condition_variable m_posted;
    std::deque<Task> m_tasks;

private:
    std::thread::id m_owner;      // written by the owner before workers start
};

// A manual dispatcher whose owner can sleep until work arrives: the command-line tool's main
// loop.
class BlockingDispatcher : public ManualDispatcher {
public:
    // Runs posted tasks until done() is true after a task, or the deadline passes; returns done().
    bool runUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);
};

}  // namespace lv
