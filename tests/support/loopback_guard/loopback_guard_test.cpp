// The loopback guard stops a test that tries to reach another host, and lets loopback and the
// tests' own network namespaces through.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "privileged_tests.h"

namespace {

bool GuardActive() { return dlsym(RTLD_DEFAULT, "lv_loopback_guard_active") != nullptr; }

sockaddr_in V4(const char* ip, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

sockaddr_in6 V6(const char* ip, uint16_t port)
{
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    inet_pton(AF_INET6, ip, &a.sin6_addr);
    return a;
}

// The result and errno of a non-blocking connect, so a call the guard lets through never waits.
int ConnectTo(const sockaddr* addr, socklen_t len, int& error)
{
    const int fd = ::socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    const int r = ::connect(fd, addr, len);
    error = errno;
    ::close(fd);
    return r;
}

void ConnectV4(const char* ip, uint16_t port)
{
    const sockaddr_in a = V4(ip, port);
    int error = 0;
    ConnectTo(reinterpret_cast<const sockaddr*>(&a), sizeof a, error);
}

void ConnectV6(const char* ip, uint16_t port)
{
    const sockaddr_in6 a = V6(ip, port);
    int error = 0;
    ConnectTo(reinterpret_cast<const sockaddr*>(&a), sizeof a, error);
}

void SendDatagramV4(const char* ip, uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = V4(ip, port);
    const char byte = 0;
    ::sendto(fd, &byte, 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    ::close(fd);
}

void SendMessageV4(const char* ip, uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = V4(ip, port);
    char byte = 0;
    iovec io{&byte, 1};
    msghdr msg{};
    msg.msg_name = &a;
    msg.msg_namelen = sizeof a;
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    ::sendmsg(fd, &msg, MSG_DONTWAIT);
    ::close(fd);
}

// Every case here would send a packet out of the machine if the guard were missing, so none
// runs unless the guard is in place; without it each one fails.
class LoopbackGuardTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GuardActive()) << "the loopback guard is not preloaded into this test";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(LoopbackGuardTest, StopsAConnectToAnotherHostWithItsAddress)
{
    EXPECT_EXIT(ConnectV4("10.1.1.9", 9001), testing::KilledBySignal(SIGABRT),
                "test tried to reach 10\\.1\\.1\\.9:9001; tests address loopback only");
}

TEST_F(LoopbackGuardTest, StopsEveryWayOfSendingOut)
{
    EXPECT_EXIT(ConnectV6("fd00::1", 9000), testing::KilledBySignal(SIGABRT), "test tried to reach \\[fd00::1\\]:9000");
    EXPECT_EXIT(SendDatagramV4("192.168.1.200", 9093), testing::KilledBySignal(SIGABRT),
                "test tried to reach 192\\.168\\.1\\.200:9093");
    EXPECT_EXIT(SendMessageV4("172.16.0.1", 53), testing::KilledBySignal(SIGABRT), "test tried to reach 172\\.16\\.0\\.1:53");
    // Linux takes the unspecified address for this machine, but a test has no business there.
    EXPECT_EXIT(ConnectV4("0.0.0.0", 9001), testing::KilledBySignal(SIGABRT), "test tried to reach 0\\.0\\.0\\.0:9001");
}

TEST_F(LoopbackGuardTest, LetsLoopbackThrough)
{
    // Nothing listens on 127.0.0.254: refused at once, and the process goes on.
    const sockaddr_in v4 = V4("127.0.0.254", 9001);
    int error = 0;
    EXPECT_EQ(ConnectTo(reinterpret_cast<const sockaddr*>(&v4), sizeof v4, error), -1);
    EXPECT_TRUE(error == ECONNREFUSED || error == EINPROGRESS) << std::strerror(error);

    const sockaddr_in6 mapped = V6("::ffff:127.0.0.254", 9001);
    ConnectTo(reinterpret_cast<const sockaddr*>(&mapped), sizeof mapped, error);
    const sockaddr_in6 v6 = V6("::1", 9001);
    ConnectTo(reinterpret_cast<const sockaddr*>(&v6), sizeof v6, error);
    SendDatagramV4("127.0.0.254", 9);
    SendMessageV4("127.0.0.254", 9);
    SUCCEED();
}

TEST_F(LoopbackGuardTest, LetsAProcessInItsOwnNetworkNamespaceAddressAnything)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNET) != 0)
            ::_exit(77);   // no right to make a namespace here
        // The new namespace has no routes: the connect fails, and nothing leaves the machine.
        const sockaddr_in a = V4("10.1.1.9", 9001);
        int error = 0;
        const int r = ConnectTo(reinterpret_cast<const sockaddr*>(&a), sizeof a, error);
        ::_exit(r == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    LV_SKIP_UNLESS_PRIVILEGED(WIFEXITED(status) && WEXITSTATUS(status) == 77
                                  ? "cannot make a network namespace (needs root)"
                                  : "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
