#pragma once
// A one-use latch for tests whose threads wait for each other. std::latch waits through
// std::atomic::wait, which GCC 12's library on Windows can miss a wake-up of (its fallback for
// systems without a futex; fixed in GCC 13), and the Windows build uses Debian's GCC 12: this one
// waits on a condition variable instead.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace lv::test {

class Latch {
public:
    explicit Latch(std::ptrdiff_t count) : m_count(count) {}
    Latch(const Latch&) = delete;
    Latch& operator=(const Latch&) = delete;

    void count_down()
    {
        std::lock_guard lock(m_mutex);
        if (m_count > 0 && --m_count == 0)
            m_zero.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_zero.wait(lock, [this] { return m_count == 0; });
    }
    void arrive_and_wait()
    {
        count_down();
        wait();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_zero;
    std::ptrdiff_t m_count;
};

}  // namespace lv::test
