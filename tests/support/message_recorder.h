#pragma once
// Records the operator messages of a test instead of showing boxes.
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/operator_messages.h"
#include "test_context.h"

namespace lv::test {

class MessageRecorder : public MessageSink {
public:
    MessageRecorder() { SetMessageSink(TestContext(), this); }
    ~MessageRecorder() override { SetMessageSink(TestContext(), nullptr); }
    void show(const std::string& text, const std::string& caption) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_messages.emplace_back(text, caption);
        }
        // The operator reading the box: show() returns when it is closed.
        if (whileOpen)
            whileOpen(text);
    }
    // Runs while a box is open, before it is closed; set before the first message.
    std::function<void(const std::string& text)> whileOpen;
    std::vector<std::pair<std::string, std::string>> messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (auto& m : messages())
            out.push_back(m.first);
        return out;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_messages.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_messages;
};

}  // namespace lv::test
