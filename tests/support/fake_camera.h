#pragma once
// A small scripted camera for the connection tests: a stream port that runs a test's script
// for each client (hello, frames, silence, close), and a control port that records every
// message and answers the queries it was given replies for. Both listen on an ephemeral port
// of a 127.0.0.x address, so tests can run side by side.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/protocol.h"
#include "scripted_source.h"

namespace lv::test {

inline int ListenOn(const std::string& ip, uint16_t& port)
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(s, 8);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return s;
}

// A port on `ip` where nothing listens, for as long as this object lives: connections to it are
// refused. The port stays bound (without SO_REUSEADDR, not listening), so no other test can take
// it and start answering there meanwhile.
class RefusingPort {
public:
    explicit RefusingPort(const std::string& ip) : m_sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
        ::bind(m_sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(m_sock, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~RefusingPort() { ::close(m_sock); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    uint16_t port() const { return m_port; }

private:
    int m_sock;
    uint16_t m_port = 0;
};

// The camera's 32-byte dead-pixel status, its answer to 1:`code`: a header, the mode, 20 bytes
// that are kept but not read (`fill`).
inline Bytes DpcReplyBytes(uint16_t code, int32_t mode, uint8_t fill = 0)
{
    const Bytes header = {1, 0, static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8), 0, 0, 32, 0};
    return Concat({header, Le32(static_cast<uint32_t>(mode)), Bytes(20, fill)});
}

inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class FakeCamera {
public:
    // The camera's side of one stream connection, for a script.
    class StreamClient {
    public:
        StreamClient(int sock, const std::atomic<bool>& stopping) : m_sock(sock), m_stopping(stopping) {}
        bool send(const Bytes& bytes)
        {
            size_t sent = 0;
            while (sent < bytes.size()) {
                const long n = ::send(m_sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                sent += static_cast<size_t>(n);
            }
            return true;
        }
        // Waits `ms`; false when the camera is stopping or the client has gone.
        bool sleepMs(int ms)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (std::chrono::steady_clock::now() < deadline) {
                if (m_stopping || clientGone())
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return !m_stopping;
        }
        // Keeps the connection open, silent, until the client leaves or the camera stops.
        void holdOpen()
        {
            while (sleepMs(20)) {
            }
        }
        // Keeps the connection up however slow the machine is (a camera silent for 5 s loses
        // it): a frame of a kind the client skips, five times a second.
        void keepStreaming()
        {
            const uint8_t skipped[] = {2, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            while (sleepMs(200) && send(Bytes(std::begin(skipped), std::end(skipped)))) {
            }
        }
        int sock() const { return m_sock; }

    private:
        bool clientGone()
        {
            pollfd pfd{m_sock, POLLIN, 0};
            if (::poll(&pfd, 1, 0) != 1)
                return false;
            uint8_t b;
            return ::recv(m_sock, &b, 1, MSG_PEEK | MSG_DONTWAIT) == 0 || (pfd.revents & (POLLHUP | POLLERR));
        }
        int m_sock;
        const std::atomic<bool>& m_stopping;
    };
    using StreamScript = std::function<void(StreamClient&)>;

    explicit FakeCamera(std::string ip = "127.0.0.1") : m_ip(std::move(ip))
    {
        m_streamListen = ListenOn(m_ip, m_streamPort);
        m_controlListen = ListenOn(m_ip, m_controlPort);
        m_streamThread = std::thread([this] { ServeStream(); });
        m_controlThread = std::thread([this] { ServeControl(); });
    }
    ~FakeCamera()
    {
        m_stopping = true;
        m_streamThread.join();
        m_controlThread.join();
        ::close(m_streamListen);
        ::close(m_controlListen);
    }

    const std::string& ip() const { return m_ip; }
    uint16_t streamPort() const { return m_streamPort; }
    uint16_t controlPort() const { return m_controlPort; }

    void setStreamScript(StreamScript script)
    {
        std::lock_guard lock(m_mutex);
        m_script = std::move(script);
    }
    // The reply to a query: sent in pieces of `piece` bytes (all at once when 0).
    void setReply(uint16_t cls, uint16_t code, Bytes reply, size_t piece = 0)
    {
        std::lock_guard lock(m_mutex);
        m_replies[{cls, code}] = Reply{std::move(reply), piece};
    }
    std::vector<ControlHeader> controlMessages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    bool received(uint16_t cls, uint16_t code) const
    {
        for (const ControlHeader& h : controlMessages())
            if (h.msgClass == cls && h.cmd == code)
                return true;
        return false;
    }
    int streamAccepts() const { return m_streamAccepts; }
    int controlAccepts() const { return m_controlAccepts; }
    bool streamClientConnected() const { return m_streamClient; }
    bool controlClientConnected() const { return m_controlClient; }
    // Moment of the last stream accept.
    std::chrono::steady_clock::time_point lastStreamAccept() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastStreamAccept;
    }

private:
    struct Reply {
        Bytes bytes;
        size_t piece = 0;
    };

    int AcceptOne(int listenSock)
    {
        while (!m_stopping) {
            pollfd pfd{listenSock, POLLIN, 0};
            if (::poll(&pfd, 1, 20) == 1)
                return ::accept4(listenSock, nullptr, nullptr, SOCK_CLOEXEC);
        }
        return -1;
    }

    void ServeStream()
    {
        for (;;) {
            const int client = AcceptOne(m_streamListen);
            if (client < 0)
                return;
            StreamScript script;
            {
                std::lock_guard lock(m_mutex);
                script = m_script;
                m_lastStreamAccept = std::chrono::steady_clock::now();
            }
            ++m_streamAccepts;
            m_streamClient = true;
            StreamClient c(client, m_stopping);
            if (script)
                script(c);
            m_streamClient = false;
            ::close(client);
        }
    }

    void ServeControl()
    {
        for (;;) {
            const int client = AcceptOne(m_controlListen);
            if (client < 0)
                return;
            ++m_controlAccepts;
            m_controlClient = true;
            ServeControlClient(client);
            m_controlClient = false;
            ::close(client);
        }
    }

    bool ReadExactly(int sock, uint8_t* data, size_t size)
    {
        size_t got = 0;
        while (got < size) {
            pollfd pfd{sock, POLLIN, 0};
            if (m_stopping)
                return false;
            if (::poll(&pfd, 1, 20) != 1)
                continue;
            const long n = ::recv(sock, data + got, size - got, 0);
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

    void ServeControlClient(int sock)
    {
        for (;;) {
            uint8_t header[kControlHeaderSize];
            if (!ReadExactly(sock, header, sizeof header))
                return;
            const ControlHeader h = *DecodeControlHeader(header);
            if (h.len > kControlHeaderSize) {
                std::vector<uint8_t> payload(std::min<size_t>(h.len - kControlHeaderSize, 4096));
                if (!ReadExactly(sock, payload.data(), payload.size()))
                    return;
            }
            Reply reply;
            {
                std::lock_guard lock(m_mutex);
                m_messages.push_back(h);
                auto it = m_replies.find({h.msgClass, h.cmd});
                if (it == m_replies.end())
                    continue;
                reply = it->second;
            }
            const size_t piece = reply.piece ? reply.piece : reply.bytes.size();
            for (size_t at = 0; at < reply.bytes.size(); at += piece) {
                const size_t n = std::min(piece, reply.bytes.size() - at);
                if (::send(sock, reply.bytes.data() + at, n, MSG_NOSIGNAL) <= 0)
                    return;
                if (reply.piece)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    const std::string m_ip;
    std::atomic<bool> m_stopping{false};
    int m_streamListen = -1;
    int m_controlListen = -1;
    uint16_t m_streamPort = 0;
    uint16_t m_controlPort = 0;
    std::atomic<int> m_streamAccepts{0};
    std::atomic<int> m_controlAccepts{0};
    std::atomic<bool> m_streamClient{false};
    std::atomic<bool> m_controlClient{false};

    mutable std::mutex m_mutex;   // guards the four below
    StreamScript m_script;
    std::map<std::pair<uint16_t, uint16_t>, Reply> m_replies;
    std::vector<ControlHeader> m_messages;
    std::chrono::steady_clock::time_point m_lastStreamAccept;

    std::thread m_streamThread;
    std::thread m_controlThread;
};

}  // namespace lv::test
