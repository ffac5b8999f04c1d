#pragma once
// Owns the connection threads of the camera sessions of a program. A session lives as long as
// its threads hold it, so it cannot join them itself; the keeper does. It joins finished threads
// when the next one starts (Reap) and, at program exit, tells every running one to stop and
// joins it within a bound (StopAll). No thread is detached and forgotten: only one that stays
// stuck past the bound at exit is left to the process's end, with a trace line.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace lv {

class ThreadKeeper {
public:
    // How long StopAll waits at program exit; a connection thread ends within about a second
    // once told to stop (its longest unwakeable wait is a 50 ms slice).
    static constexpr std::chrono::milliseconds kExitBound{5000};

    ThreadKeeper() = default;
    ~ThreadKeeper();   // StopAll(kExitBound)
    ThreadKeeper(const ThreadKeeper&) = delete;
    ThreadKeeper& operator=(const ThreadKeeper&) = delete;

    // Starts `routine` on a thread that the keeper owns; `stop` tells it to end. Neither may keep
    // the thread's object alive beyond the routine (hold it weakly in `stop`). False when the
    // thread could not be created.
    bool Launch(std::string name, std::function<void()> routine, std::function<void()> stop);

    // Joins the threads that have ended; returns how many are still running.
    size_t Reap();

    // Tells every running thread to stop, without waiting for any.
    void RequestStopAll();

    // Tells every thread to stop and joins them. A thread that has not ended within `bound` is
    // left to the process exit with a trace line; returns false then.
    bool StopAll(std::chrono::milliseconds bound = kExitBound);

    // Threads owned, ended or not.
    size_t Count() const;

private:
    struct Kept {
        std::string name;
        std::thread thread;
        std::function<void()> stop;
        std::shared_ptr<std::atomic<bool>> ended;   // set by the thread as its very last step
    };

    mutable std::mutex m_mutex;   // guards m_kept; never held while joining or stopping
    std::list<Kept> m_kept;
};

}  // namespace lv
