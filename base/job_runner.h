#pragma once
// Long operations (queries that wait 10 to 300 s for the camera, firmware transfers, the factory
// auto-setup, the dead-pixel search) run as jobs on the runner's worker thread, one at a time in
// the order they were started, so the window never freezes and the video keeps playing. A job
// gets a stop token and a way to report progress; its progress and its result reach the owner's
// thread through the owner's dispatcher. A job never touches what belongs to the owner.
//
// The runner belongs to its owner (the program, one camera of the command-line tool). Stopping
// it cancels what is queued, asks the running job to stop and joins the worker, before the
// services the jobs use go away; no result is delivered after that.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>

#include "base/dispatcher.h"

namespace lv {

class JobContext {
public:
    using ProgressFn = std::function<void(int percent, const std::string& step)>;

    JobContext(std::stop_token stop, ProgressFn progress);

    const std::stop_token& stopToken() const { return m_stop; }
    bool stopRequested() const { return m_stop.stop_requested(); }
    // Reports how far the job got; the owner's progress callback sees it on the owner's thread.
    void progress(int percent, const std::string& step = {}) const;
    // Sleeps `ms`, or less when the job is asked to stop; false when it was.
    bool sleepFor(int ms) const;

private:
    std::stop_token m_stop;
    ProgressFn m_progress;
};

// What receives a job's result on the owner's thread: f(result), or f() for a job without one.
template <class R>
struct JobDone {
    using type = std::function<void(R)>;
};
template <>
struct JobDone<void> {
    using type = std::function<void()>;
};

class JobRunner {
public:
    using ProgressFn = JobContext::ProgressFn;

    explicit JobRunner(Dispatcher& owner);
    ~JobRunner();   // stop()
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Owner thread. Queues `work`; once it has run, `done` runs on the owner's thread with its
    // result, and `progress` for each report before that. Neither runs after stop().
    template <class R>
    void run(std::function<R(JobContext&)> work, typename JobDone<R>::type done = {}, ProgressFn progress = {})
    {
        if constexpr (std::is_void_v<R>) {
            enqueue([work = std::move(work), done = std::move(done)](JobContext& job) -> Task {
                work(job);
                return done;
            }, std::move(progress));
        } else {
            enqueue([work = std::move(work), done = std::move(done)](JobContext& job) -> Task {
                auto result = std::make_shared<R>(work(job));
                if (!done)
                    return {};
                return [done, result] { done(std::move(*result)); };
            }, std::move(progress));
        }
    }

    // Owner thread: from run() until that job's result has been delivered.
    bool busy() const;
    // Owner thread: called with true when the first job starts and false when the last is done.
    void setBusyHook(std::function<void(bool busy)> hook);
    // Any thread: asks the running job, if any, to stop; the runner goes on with the next.
    void cancelRunning();
    // Any thread but the worker: blocks until nothing is queued or running.
    void waitIdle();
    // Owner thread: cancels queued jobs, asks the running one to stop and joins the worker.
    void stop();

private:
    // What the worker runs: the job, which returns the completion to post to the owner.
    using Job = std::function<Task(JobContext&)>;
    // Owner-thread state that completions posted earlier may reach after the runner is gone.
    struct OwnerSide {
        bool alive = true;
        int pending = 0;
        std::function<void(bool)> busyHook;
    };

    void enqueue(Job job, ProgressFn progress);
    void loop();

    Dispatcher& m_owner;
    std::shared_ptr<OwnerSide> m_ownerSide = std::make_shared<OwnerSide>();

    std::mutex m_mutex;                 // guards everything below
    std::condition_variable m_wake;     // a job was queued, or the runner stops
    std::condition_variable m_idle;     // the queue ran empty
    std::deque<std::pair<Job, ProgressFn>> m_queue;
    std::stop_source m_running;         // the running job's stop
    bool m_busy = false;                // the worker runs a job
    bool m_stopping = false;
    std::thread m_thread;               // started in the constructor, joined by stop()
};

}  // namespace lv
