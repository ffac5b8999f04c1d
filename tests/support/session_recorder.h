#pragma once
// A session observer that keeps every event, for tests that watch a camera session from the
// outside as the program and the command-line tool do.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "device/session_events.h"

namespace lv::test {

class RecordingObserver : public SessionObserver {
public:
    void OnSessionEvent(const SessionEvent& event) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
        }
        m_changed.notify_all();
    }

    std::vector<SessionEvent> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    // Waits until `test` holds for the events so far.
    bool waitFor(const std::function<bool(const std::vector<SessionEvent>&)>& test, int timeoutMs) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return test(m_events); });
    }
    bool waitForStatus(SessionStatus status, int count, int timeoutMs) const
    {
        return waitFor([&](const auto& events) { return CountStatus(events, status) >= count; }, timeoutMs);
    }

    static int CountStatus(const std::vector<SessionEvent>& events, SessionStatus status)
    {
        int n = 0;
        for (const SessionEvent& e : events)
            if (const auto* s = std::get_if<StatusEvent>(&e.what); s && s->status == status)
                ++n;
        return n;
    }
    template <class T>
    std::vector<T> all() const
    {
        std::vector<T> out;
        for (const SessionEvent& e : events())
            if (const auto* t = std::get_if<T>(&e.what))
                out.push_back(*t);
        return out;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<SessionEvent> m_events;
};

}  // namespace lv::test
