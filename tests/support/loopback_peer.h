#pragma once
// A one-connection TCP listener on 127.0.0.1 with an ephemeral port, standing in for a camera
// port in tests that check the bytes a client sends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace lv::test {

class LoopbackPeer {
public:
    LoopbackPeer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 4);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~LoopbackPeer()
    {
        if (m_conn >= 0)
            ::close(m_conn);
        ::close(m_listen);
    }
    uint16_t port() const { return m_port; }

    // Accepts the client's connection (waits up to timeoutMs).
    bool accept(int timeoutMs = 5000)
    {
        pollfd pfd{m_listen, POLLIN, 0};
        if (::poll(&pfd, 1, timeoutMs) != 1)
            return false;
        m_conn = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        return m_conn >= 0;
    }

    // Reads exactly n bytes, or what arrived before timeoutMs of silence.
    std::vector<uint8_t> read(size_t n, int timeoutMs = 2000)
    {
        std::vector<uint8_t> out;
        uint8_t buf[4096];
        while (out.size() < n) {
            pollfd pfd{m_conn, POLLIN, 0};
            if (::poll(&pfd, 1, timeoutMs) != 1)
                break;
            long got = ::recv(m_conn, buf, std::min(sizeof buf, n - out.size()), 0);
            if (got <= 0)
                break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }

    // True when nothing arrives within timeoutMs.
    bool silent(int timeoutMs = 200)
    {
        pollfd pfd{m_conn, POLLIN, 0};
        return ::poll(&pfd, 1, timeoutMs) == 0;
    }

    void write(const std::vector<uint8_t>& bytes) { ::send(m_conn, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Ends the connection with a reset, so that the client's next receive or send fails. The
    // descriptor number is taken over by a fresh socket, which closes the connection with no
    // linger and leaves the peer a number of its own to close.
    void resetConnection()
    {
        linger hard{1, 0};
        ::setsockopt(m_conn, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        const int spare = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::dup2(spare, m_conn);
        ::close(spare);
    }
    int connection() const { return m_conn; }
    // Hands the accepted connection over to the caller, who closes it.
    int takeConnection()
    {
        const int fd = m_conn;
        m_conn = -1;
        return fd;
    }

private:
    int m_listen = -1;
    int m_conn = -1;
    uint16_t m_port = 0;
};

}  // namespace lv::test
