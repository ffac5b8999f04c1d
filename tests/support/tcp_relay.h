#pragma once
// A TCP relay in front of one port of a simulated camera, for tests that need that connection
// to go away at a moment of their choosing and stay away: Cut ends the relayed connection and
// stops listening, so the client's reconnects are refused while the camera's other port works
// on. One connection at a time; a new one replaces the last.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace lv::test {

class TcpRelay {
public:
    // Listens on `ip` (a loopback address) with a port of its own and relays to ip:targetPort.
    TcpRelay(const std::string& ip, uint16_t targetPort) : m_ip(ip), m_targetPort(targetPort)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr = Address(0);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 4) != 0)
            return;
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        if (::pipe2(m_wake, O_CLOEXEC) != 0)
            return;
        m_thread = std::thread([this] { Run(); });
    }
    ~TcpRelay()
    {
        Cut();
        if (m_thread.joinable())
            m_thread.join();
        Close(m_listen);
        for (int fd : {m_wake[0], m_wake[1]})
            if (fd >= 0)
                ::close(fd);
    }
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    uint16_t port() const { return m_port; }   // 0 when it could not listen

    // Ends the relayed connection and refuses every later one.
    void Cut()
    {
        if (!m_cut.exchange(true) && m_wake[1] >= 0)
            (void)::write(m_wake[1], "x", 1);
    }
    // As Cut, but the client's end is reset, so that its next send fails; returns once the
    // reset went out.
    void Reset()
    {
        m_reset = true;
        Cut();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    sockaddr_in Address(uint16_t port) const
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        ::inet_pton(AF_INET, m_ip.c_str(), &addr.sin_addr);
        return addr;
    }

    static void Close(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // Moves what `from` has to `to`; false when either end is gone.
    static bool Pass(int from, int to)
    {
        char buf[16384];
        const long got = ::recv(from, buf, sizeof buf, 0);
        if (got <= 0)
            return false;
        for (long sent = 0; sent < got;) {
            const long n = ::send(to, buf + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }

    void Run()
    {
        int client = -1;
        int camera = -1;
        for (;;) {
            pollfd fds[4] = {{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}, {client, POLLIN, 0}, {camera, POLLIN, 0}};
            if (::poll(fds, 4, -1) < 0)
                continue;
            if (fds[0].revents != 0)
                break;
            if (fds[1].revents & POLLIN) {
                Close(client);
                Close(camera);
                client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                camera = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_in target = Address(m_targetPort);
                if (::connect(camera, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
                    Close(client);
                    Close(camera);
                }
                continue;
            }
            const bool ended = (fds[2].revents && !Pass(client, camera)) || (fds[3].revents && !Pass(camera, client));
            if (ended) {
                Close(client);
                Close(camera);
            }
        }
        // Cut: nothing listens on the port any more, so a reconnect is refused at once.
        Close(m_listen);
        if (m_reset && client >= 0) {
            linger hard{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        Close(client);
        Close(camera);
    }

    const std::string m_ip;
    const uint16_t m_targetPort;
    int m_listen = -1;
    uint16_t m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_reset{false};
    std::thread m_thread;   // relays until Cut
};

}  // namespace lv::test
