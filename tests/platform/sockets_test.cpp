// The socket calls the connections rely on, as they must behave on every system: errno with
// its POSIX values, a send time-out reported as EAGAIN, a peer's close seen by a zero wait.
#include "platform/sockets.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "base/stop_pipe.h"
#include "net/socket.h"

namespace lv::platform {
namespace {

// A listener on 127.0.0.1 and one connection to it, both ends kept.
struct Pair {
    // ListenOnLoopback fills in the port it bound, and ConnectTcp then uses it. The connect comes
    // before the accept so that AcceptConnection finds a queued connection to take. EXPECT rather
    // than ASSERT is used because gtest's fatal assertions cannot be used in a constructor.
    Pair()
    {
        listener = ListenOnLoopback(port);
        EXPECT_GE(listener, 0);
        client = ConnectTcp("127.0.0.1", port, 3000);
        EXPECT_GE(client, 0);
        server = AcceptConnection(listener);
        EXPECT_GE(server, 0);
    }
    ~Pair()
    {
        // Only ends still at or above zero are closed, so a test that closes an end itself must
        // set it to -1 first (see ThePeersCloseShowsInAZeroWait).
        for (int s : {client, server, listener})
            if (s >= 0)
                lv::platform::CloseSocket(s);
    }
    uint16_t port = 0;
    int listener = -1;
    int client = -1;
    int server = -1;
};

TEST(PlatformSockets, BytesCrossALoopbackConnection)
{
    Pair pair;
    const char hello[] = "hello camera";
    // sizeof hello counts the terminating NUL, so 13 bytes are sent and compared: 12 characters
    // plus the NUL.
    ASSERT_TRUE(SendAll(pair.client, hello, sizeof hello));
    char got[sizeof hello] = {};
    EXPECT_EQ(RecvAll(pair.server, got, sizeof got), sizeof got);
    EXPECT_EQ(std::memcmp(got, hello, sizeof hello), 0);
}

TEST(PlatformSockets, AClosedPortIsRefused)
{
    uint16_t port = 0;
    const int listener = ListenOnLoopback(port);
    ASSERT_GE(listener, 0);
    // Closing the listener leaves a port that was just valid but now has nothing behind it.
    lv::platform::CloseSocket(listener);   // nobody listens on the port now
    ConnectFailure failure = ConnectFailure::kNone;
    EXPECT_EQ(ConnectTcp("127.0.0.1", port, 5000, {}, &failure), kNoSocket);
    EXPECT_EQ(failure, ConnectFailure::kRefused);
}

TEST(PlatformSockets, AReceiveThatMustNotWaitFailsWithEagain)
{
    Pair pair;
    char byte = 0;
    // errno is cleared first so that a value left over from an earlier call cannot make the check
    // pass.
    errno = 0;
    // Nothing has been sent yet, so a receive told not to wait has no byte to return.
    EXPECT_EQ(Receive(pair.server, &byte, 1, true), -1);
    EXPECT_EQ(errno, EAGAIN);
}

TEST(PlatformSockets, ASendThatRunsOutOfItsTimeOutFailsWithEagain)
{
    Pair pair;   // the server end never reads
    ASSERT_TRUE(SetSendTimeout(pair.client, 200));
    // Each block is 1 << 20 = 1,048,576 bytes, and up to 256 of them are tried. The loop stops at
    // the first failed SendAll, once the unread connection's buffers are full.
    const std::vector<char> block(1 << 20, 'x');
    bool sent = true;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 256 && sent; ++i) {
        errno = 0;
        sent = SendAll(pair.client, block.data(), block.size());
    }
    ASSERT_FALSE(sent) << "256 MiB went into a connection nobody reads";
    EXPECT_EQ(LastSocketError(), EAGAIN);
    // The bound shows that the time-out ended the failing send rather than leaving it blocked.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(PlatformSockets, ThePeersCloseShowsInAZeroWait)
{
    Pair pair;
    PollEntry open{pair.client, kPollPeerClosed};
    const int before = Poll(&open, 1, 0);
    // Before the close, a zero wait must not yet report a closed, hung-up or failed peer.
    EXPECT_FALSE(before == 1 && (open.revents & (kPollPeerClosed | kPollHangUp | kPollError)) != 0);
    lv::platform::CloseSocket(pair.server);
    // Set to -1 so that the destructor does not close this end a second time.
    pair.server = -1;
    bool seen = false;
    // The close can reach the client's end after a short delay, so the check is retried up to 100
    // times with 10 ms between tries, about one second in all.
    for (int i = 0; i < 100 && !seen; ++i) {
        PollEntry entry{pair.client, kPollPeerClosed};
        seen = Poll(&entry, 1, 0) == 1 && (entry.revents & (kPollPeerClosed | kPollHangUp | kPollError)) != 0;
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen);
}

TEST(PlatformSockets, TheStopPipeWakesAWaitingThread)
{
    StopPipe stop;
    ASSERT_TRUE(stop.valid());
    EXPECT_FALSE(stop.Signalled());
    std::chrono::steady_clock::duration waited{};
    std::thread waiter([&] {
        const auto start = std::chrono::steady_clock::now();
        PollEntry entry{stop.readFd(), kPollIn};
        Poll(&entry, 1, 10000);
        waited = std::chrono::steady_clock::now() - start;
    });
    // The pause gives the waiter time to enter Poll before the signal arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.Signal();
    stop.Signal();   // a second one must not block
    waiter.join();
    // A short wait shows that Poll returned because of the signal, not because its own long wait
    // ran out.
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_TRUE(stop.Signalled());
    EXPECT_TRUE(stop.Signalled());   // the byte stays for every later look
}

}  // namespace
}  // namespace lv::platform
