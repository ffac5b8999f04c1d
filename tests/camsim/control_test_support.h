#pragma once
// Runs the simulated camera's control port on a thread of the test (port 0, a log file of its
// own) and talks to it as a plain TCP client, so tests see exactly the bytes a client would.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/socket.h"
#include "camera_state.h"
#include "control/protocol.h"
#include "control_options.h"
#include "control_service.h"
#include "test_files.h"
#include "test_patience.h"

namespace camsim::test {

inline std::vector<nlohmann::json> ReadLog(const std::filesystem::path& path)
{
    std::vector<nlohmann::json> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

inline std::vector<nlohmann::json> Events(const std::vector<nlohmann::json>& log, const std::string& name)
{
    std::vector<nlohmann::json> out;
    for (const auto& l : log)
        if (l.value("event", "") == name)
            out.push_back(l);
    return out;
}

inline std::vector<nlohmann::json> Messages(const std::vector<nlohmann::json>& log)
{
    std::vector<nlohmann::json> out;
    for (const auto& l : log)
        if (l.contains("class"))
            out.push_back(l);
    return out;
}

// Waits until the log holds an event of this name (the server writes it from its own thread).
inline bool WaitForEvent(const std::filesystem::path& path, const std::string& name, int timeoutMs = kPatienceMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        if (!Events(ReadLog(path), name).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The control server on its own thread, owned by the test: stopped and joined on destruction.
class ControlServerRunner {
public:
    explicit ControlServerRunner(std::unique_ptr<ControlOptions> options = std::make_unique<ControlOptions>())
        : m_options(std::move(options))
    {
        m_options->controlPort = 0;
        if (m_options->logPath.empty())
            m_options->logPath = m_ownLog.str();
        m_thread = std::thread([this] {
            m_result = ServeControl(*m_options, m_state, m_stop, [this](uint16_t port) {
                std::lock_guard lock(m_mutex);
                m_port = port;
                m_ready.notify_all();
            });
            std::lock_guard lock(m_mutex);
            m_ended = true;
            m_ready.notify_all();
        });
        std::unique_lock lock(m_mutex);
        m_ready.wait_for(lock, std::chrono::milliseconds(kPatienceMs), [this] { return m_port != 0 || m_ended; });
    }
    ~ControlServerRunner() { stop(); }

    // Stops the server and waits for it, so that its log is complete.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    uint16_t port() const { return m_port; }
    CameraState& state() { return m_state; }
    const ControlOptions& options() const { return *m_options; }
    std::filesystem::path logPath() const { return m_options->logPath; }
    std::vector<nlohmann::json> log()
    {
        stop();
        return ReadLog(logPath());
    }

private:
    lv::test::TempPath m_ownLog{"-control.jsonl"};  // the log, when the test named none; removed with us
    std::unique_ptr<ControlOptions> m_options;   // set before the thread starts, read-only after
    CameraState m_state;                         // shared with the server thread: atomics and its own mutex
    std::atomic<bool> m_stop{false};             // set by the test, read by the server thread
    std::mutex m_mutex;                   // guards m_port and m_ended
    std::condition_variable m_ready;
    uint16_t m_port = 0;                  // written by the server thread once, read by the test
    bool m_ended = false;
    int m_result = 0;                     // written by the server thread before it ends
    std::thread m_thread;
};

// A plain TCP client of the control port.
class ControlClient {
public:
    explicit ControlClient(uint16_t port) : m_sock(lv::ConnectTcp("127.0.0.1", port, kPatienceMs)) {}
    ~ControlClient() { lv::CloseSocket(m_sock); }
    bool connected() const { return m_sock >= 0; }
    int sock() const { return m_sock; }

    bool send(const lv::ControlMessage& m) { return lv::SendAll(m_sock, m.bytes.data(), m.size); }
    bool send(const std::vector<uint8_t>& bytes) { return lv::SendAll(m_sock, bytes.data(), bytes.size()); }

    // Reads until n bytes arrived, the peer closed, or timeoutMs passed without data;
    // `onPiece`, when given, hears the count received so far after every receive.
    std::vector<uint8_t> read(size_t n, int timeoutMs = kPatienceMs,
                              const std::function<void(size_t received)>& onPiece = {})
    {
        std::vector<uint8_t> out;
        std::vector<uint8_t> buf(n);
        while (out.size() < n) {
            pollfd pfd{m_sock, POLLIN, 0};
            if (::poll(&pfd, 1, timeoutMs) != 1)
                break;
            const long got = ::recv(m_sock, buf.data(), n - out.size(), 0);
            if (got <= 0)
                break;
            out.insert(out.end(), buf.begin(), buf.begin() + got);
            if (onPiece)
                onPiece(out.size());
        }
        return out;
    }

    // True when the camera closed the connection within timeoutMs (after any pending bytes).
    bool closedByPeer(int timeoutMs = kPatienceMs)
    {
        uint8_t buf[4096];
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            pollfd pfd{m_sock, POLLIN, 0};
            if (::poll(&pfd, 1, 50) != 1)
                continue;
            const long got = ::recv(m_sock, buf, sizeof buf, 0);
            if (got <= 0)
                return true;
        }
        return false;
    }

    bool silent(int timeoutMs = 300)
    {
        pollfd pfd{m_sock, POLLIN, 0};
        return ::poll(&pfd, 1, timeoutMs) == 0;
    }

private:
    int m_sock;
};

inline std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace camsim::test
