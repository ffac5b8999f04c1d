// The socket helpers over a real loopback connection: a send or receive that a signal interrupts
// before any byte moved is carried on, not reported as a failure. Signals reach the connection
// threads (a profiler, a debugger, the sanitizers' own), and a handler installed without
// SA_RESTART makes the blocked call return EINTR.
#include "net/socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace lv {
namespace {

using namespace std::chrono_literals;

// Counts SIGUSR1 deliveries while it lives; installed without SA_RESTART, so a blocked send or
// receive returns EINTR on each.
class InterruptingSignal {
public:
    InterruptingSignal()
    {
        struct sigaction action {};
        action.sa_handler = [](int) { s_delivered.fetch_add(1); };
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(SIGUSR1, &action, &m_previous);
        s_delivered = 0;
    }
    ~InterruptingSignal() { ::sigaction(SIGUSR1, &m_previous, nullptr); }
    InterruptingSignal(const InterruptingSignal&) = delete;
    InterruptingSignal& operator=(const InterruptingSignal&) = delete;

    static int delivered() { return s_delivered.load(); }

private:
    static inline std::atomic<int> s_delivered{0};
    struct sigaction m_previous {};
};

// A connected pair over 127.0.0.1: `a` from ConnectTcp, `b` accepted.
struct LoopbackPair {
    int a = kNoSocket, b = kNoSocket;
    LoopbackPair()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(listener, 1) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            a = ConnectTcp("127.0.0.1", ntohs(addr.sin_port), 10000);
            if (a >= 0)
                b = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        }
        ::close(listener);
    }
    ~LoopbackPair()
    {
        CloseSocket(a);
        CloseSocket(b);
    }
    LoopbackPair(const LoopbackPair&) = delete;
    LoopbackPair& operator=(const LoopbackPair&) = delete;
};

// True while thread `tid` of this process sits in one of `calls`, as the kernel reports it.
bool InSystemCall(pid_t tid, std::initializer_list<long> calls)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string first;
    if (!(in >> first) || first == "running")
        return false;
    for (long call : calls)
        if (first == std::to_string(call))
            return true;
    return false;
}

// Waits until the thread sits in one of `calls`; false when it has returned instead.
bool WaitInSystemCall(pid_t tid, std::initializer_list<long> calls, const std::atomic<bool>& returned)
{
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!InSystemCall(tid, calls)) {
        if (returned.load() || std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

const std::initializer_list<long> kReceiveCalls = {
#ifdef SYS_recv
    SYS_recv,
#endif
    SYS_recvfrom};
const std::initializer_list<long> kSendCalls = {
#ifdef SYS_send
    SYS_send,
#endif
    SYS_sendto};

// Runs `call` on a thread of its own, which is interrupted `times` times while it is blocked in
// one of `calls`; then `unblock` lets the call finish. Returns what the call returned.
long InterruptedWhileBlocked(const std::function<long()>& call, std::initializer_list<long> calls, int times,
                             const std::function<void()>& unblock)
{
    std::atomic<pid_t> tid{0};
    std::atomic<bool> returned{false};
    long result = 0;
    std::thread worker([&] {
        tid = static_cast<pid_t>(::gettid());
        result = call();
        returned = true;
    });
    while (tid.load() == 0)
        std::this_thread::yield();
    for (int i = 0; i < times && !returned.load(); ++i) {
        // Each signal lands on a call the kernel shows blocked, so each one interrupts it.
        EXPECT_TRUE(WaitInSystemCall(tid, calls, returned)) << "not blocked before signal " << i;
        const int before = InterruptingSignal::delivered();
        ::pthread_kill(worker.native_handle(), SIGUSR1);
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        while (InterruptingSignal::delivered() == before && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
    }
    // A call that gave up on a signal has returned by now; one that carried on is blocked again.
    const bool gaveUp = !WaitInSystemCall(tid, calls, returned) && returned.load();
    unblock();
    worker.join();
    EXPECT_FALSE(gaveUp) << "the call returned " << result << " after a signal";
    return result;
}

TEST(SocketTest, ReceiveInterruptedBySignalsCarriesOn)
{
    LoopbackPair pair;
    ASSERT_GE(pair.a, 0);
    ASSERT_GE(pair.b, 0);
    InterruptingSignal signal;
    const std::string message = "after the signals";
    std::vector<char> got(64, 0);
    const long n = InterruptedWhileBlocked([&] { return RecvOnce(pair.a, got.data(), got.size()); }, kReceiveCalls, 3,
                                           [&] { ::send(pair.b, message.data(), message.size(), MSG_NOSIGNAL); });
    EXPECT_EQ(InterruptingSignal::delivered(), 3);
    ASSERT_EQ(n, static_cast<long>(message.size()));
    EXPECT_EQ(std::string(got.data(), static_cast<size_t>(n)), message);
}

TEST(SocketTest, SendInterruptedBySignalsCarriesOn)
{
    LoopbackPair pair;
    ASSERT_GE(pair.a, 0);
    ASSERT_GE(pair.b, 0);
    // Small buffers, filled until they take nothing more, so that the next send blocks before
    // any of its bytes moves: only then does a signal make it return EINTR.
    int small = 4096;
    ::setsockopt(pair.a, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(pair.b, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const std::vector<char> filler(4096, 'f');
    size_t filled = 0;
    for (int idle = 0; idle < 3;) {
        const long n = ::send(pair.a, filler.data(), filler.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            filled += static_cast<size_t>(n);
            idle = 0;
        } else {
            ++idle;
            std::this_thread::sleep_for(20ms);
        }
    }
    InterruptingSignal signal;
    const std::string message = "after the signals";
    std::vector<char> received;
    const long n = InterruptedWhileBlocked([&] { return SendOnce(pair.a, message.data(), message.size()); }, kSendCalls,
                                           3, [&] {
                                               // Take everything, filler and message, which lets the send finish;
                                               // a message that never comes ends the wait after a while.
                                               SetRecvTimeout(pair.b, 20000);
                                               std::vector<char> buf(65536);
                                               while (received.size() < filled + message.size()) {
                                                   const long r = ::recv(pair.b, buf.data(), buf.size(), 0);
                                                   if (r <= 0)
                                                       break;
                                                   received.insert(received.end(), buf.begin(), buf.begin() + r);
                                               }
                                           });
    EXPECT_EQ(InterruptingSignal::delivered(), 3);
    ASSERT_EQ(n, static_cast<long>(message.size()));
    ASSERT_EQ(received.size(), filled + message.size());
    EXPECT_EQ(std::string(received.end() - static_cast<long>(message.size()), received.end()), message);
}

}  // namespace
}  // namespace lv
