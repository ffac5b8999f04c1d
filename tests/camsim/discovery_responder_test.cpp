// Raw-Ethernet discovery between network namespaces: two simulated cameras, each in a namespace
// of its own at one end of a veth pair, and the probing end in a third namespace. Needs root and
// `ip netns`; skipped otherwise. Namespaces and links are removed at the end, also on failure.
#include <fcntl.h>
#include <linux/if_packet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "control_server.h"
#include "control_test_support.h"
#include "discovery/frames.h"
#include "discovery_socket.h"

namespace camsim {
namespace {

int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Network namespaces and veth links made for one test, removed by the destructor.
class TestNetwork {
public:
    explicit TestNetwork(std::string tag) : m_tag(std::move(tag)) {}
    ~TestNetwork()
    {
        for (const auto& ns : m_namespaces)
            Run("ip netns del " + ns);
    }
    bool addNamespace(const std::string& name)
    {
        if (Run("ip netns add " + name) != 0)
            return false;
        m_namespaces.push_back(name);
        return Run("ip -n " + name + " link set lo up") == 0;
    }
    // A veth pair between two namespaces with the given MACs, both ends up. Deleting the
    // namespaces deletes the pair.
    bool link(const std::string& nsA, const std::string& ifA, const std::string& macA, const std::string& nsB,
              const std::string& ifB, const std::string& macB)
    {
        return Run("ip link add " + ifA + " address " + macA + " netns " + nsA + " type veth peer name " + ifB +
                   " address " + macB + " netns " + nsB) == 0 &&
               Run("ip -n " + nsA + " link set " + ifA + " up") == 0 &&
               Run("ip -n " + nsB + " link set " + ifB + " up") == 0;
    }

private:
    std::string m_tag;
    std::vector<std::string> m_namespaces;
};

// Runs `fn` on a thread moved into the named namespace; sockets it opens stay in it.
template <typename Fn>
bool InNamespace(const std::string& ns, Fn fn)
{
    bool entered = false;
    std::thread t([&] {
        const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (entered)
            fn();
    });
    t.join();
    return entered;
}

// A simulated camera's discovery responder on a thread inside a namespace, stopped and joined
// by the destructor.
class CameraInNamespace {
public:
    CameraInNamespace(const std::string& ns, const std::string& iface, std::array<uint8_t, 6> mac,
                      std::array<uint8_t, 4> ip, const std::string& logPath)
    {
        m_options.iface = iface;
        m_options.mac = mac;
        m_options.ip = ip;
        m_options.logPath = logPath;
        m_thread = std::thread([this, ns] {
            const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
                m_result = -1;
                return;
            }
            ::close(fd);
            m_result = RunDiscoveryResponder(m_options, m_state, m_stop);
        });
    }
    ~CameraInNamespace()
    {
        m_stop = true;
        m_thread.join();
    }
    CameraState& state() { return m_state; }
    int result() const { return m_result; }

private:
    ControlOptions m_options;       // set before the thread starts, read-only after
    CameraState m_state;            // identity read by the responder, changed by the test, under identityMutex
    std::atomic<bool> m_stop{false};   // set by the destructor, read by the responder thread
    std::atomic<int> m_result{0};   // written by the responder thread when it ends
    std::thread m_thread;
};

// Sends the frame (again every 250 ms, as a responder may still be starting) and waits for the
// first operation-2 reply.
std::vector<uint8_t> ProbeAndWait(int sock, int ifindex, std::span<const uint8_t> probe,
                                  int timeoutMs = test::kPatienceMs)
{
    uint8_t stale[2048];
    while (::recv(sock, stale, sizeof stale, MSG_DONTWAIT) > 0) {
        // Answers to earlier resends of an earlier probe.
    }
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::milliseconds(timeoutMs);
    auto nextSend = start;
    uint8_t frame[2048];
    while (std::chrono::steady_clock::now() < until) {
        if (std::chrono::steady_clock::now() >= nextSend) {
            SendDiscoveryFrame(sock, ifindex, probe);
            nextSend += std::chrono::milliseconds(250);
        }
        pollfd pfd{sock, POLLIN, 0};
        if (::poll(&pfd, 1, 50) != 1)
            continue;
        sockaddr_ll from{};
        socklen_t len = sizeof from;
        const long got = ::recvfrom(sock, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // The packet socket also sees what it sent itself.
        if (got > 0 && from.sll_pkttype != PACKET_OUTGOING && lv::ParseReply({frame, static_cast<size_t>(got)}))
            return {frame, frame + got};
    }
    return {};
}

TEST(DiscoveryResponder, AnswersProbesFromTwoCamerasInTheirNamespaces)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "raw sockets and network namespaces need root";
    const std::string tag = std::to_string(::getpid() % 100000);
    TestNetwork net(tag);
    const std::string cam1 = "lvcs-c1-" + tag, cam2 = "lvcs-c2-" + tag, probe = "lvcs-p-" + tag;
    if (!net.addNamespace(cam1))
        GTEST_SKIP() << "ip netns is not available here";
    ASSERT_TRUE(net.addNamespace(cam2));
    ASSERT_TRUE(net.addNamespace(probe));
    ASSERT_TRUE(net.link(cam1, "cam0", "02:00:00:00:01:01", probe, "prb1", "02:00:00:00:00:01"));
    ASSERT_TRUE(net.link(cam2, "cam0", "02:00:00:00:02:01", probe, "prb2", "02:00:00:00:00:02"));

    const auto log1 = test::TempPath("cam1.jsonl");
    CameraInNamespace camera1(cam1, "cam0", {0x00, 0x00, 0x12, 0x34, 0x56, 0x78}, {192, 168, 1, 201}, log1);
    CameraInNamespace camera2(cam2, "cam0", {0x00, 0x00, 0x12, 0x34, 0x56, 0x79}, {10, 1, 2, 3},
                              test::TempPath("cam2.jsonl"));

    int sock1 = -1, sock2 = -1, if1 = 0, if2 = 0;
    ASSERT_TRUE(InNamespace(probe, [&] {
        sock1 = OpenDiscoverySocket("prb1", if1);
        sock2 = OpenDiscoverySocket("prb2", if2);
    }));
    ASSERT_GE(sock1, 0);
    ASSERT_GE(sock2, 0);
    struct Closer {
        int a, b;
        ~Closer() { ::close(a), ::close(b); }
    } closer{sock1, sock2};

    const lv::MacAddress prb1{0x02, 0, 0, 0, 0, 0x01};
    auto reply = ProbeAndWait(sock1, if1, lv::BuildProbe(prb1, {192, 168, 1, 10}));
    ASSERT_GE(reply.size(), 42u);
    // Addressed to the prober, from the camera; ethertype 09 09, hardware 6 / protocol 4,
    // operation 2 least significant byte first, the camera's MAC and address.
    const std::vector<uint8_t> expected{
        0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x09, 0x09,
        0x00, 0x00, 0x00, 0x00, 0x06, 0x04, 0x02, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78,
        0xC0, 0xA8, 0x01, 0xC9, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(test::Hex({reply.begin(), reply.begin() + 42}), test::Hex(expected));

    const lv::MacAddress prb2{0x02, 0, 0, 0, 0, 0x02};
    reply = ProbeAndWait(sock2, if2, lv::BuildProbe(prb2, {10, 1, 2, 100}));
    auto parsed = lv::ParseReply(reply);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->mac, (lv::MacAddress{0x00, 0x00, 0x12, 0x34, 0x56, 0x79}));
    EXPECT_EQ(parsed->ip, (lv::Ipv4Address{10, 1, 2, 3}));

    // An identity changed by 2:0 / 2:5 is what the next probe reports.
    {
        std::lock_guard lock(camera1.state().identityMutex);
        camera1.state().ip = {192, 168, 1, 77};
    }
    parsed = lv::ParseReply(ProbeAndWait(sock1, if1, lv::BuildProbe(prb1, {192, 168, 1, 10})));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->ip, (lv::Ipv4Address{192, 168, 1, 77}));

    // Frames that are not probes get no answer: a reply, and a probe whose operation is in
    // network byte order.
    auto notProbe = lv::BuildReply(prb1, prb1, {1, 2, 3, 4});
    EXPECT_TRUE(ProbeAndWait(sock1, if1, notProbe, 300).empty());
    auto bigEndianOp = lv::BuildProbe(prb1, {192, 168, 1, 10});
    bigEndianOp[20] = 0x00;
    bigEndianOp[21] = 0x01;
    EXPECT_TRUE(ProbeAndWait(sock1, if1, bigEndianOp, 300).empty());

    auto probes = test::Events(test::ReadLog(log1), "probe");
    ASSERT_GE(probes.size(), 2u);
    EXPECT_EQ(probes.front()["from"], "02-00-00-00-00-01");
    EXPECT_EQ(probes.front()["ip"], "192.168.1.201");
    EXPECT_EQ(probes.back()["ip"], "192.168.1.77");
    EXPECT_EQ(camera1.result(), 0);
}

TEST(DiscoveryResponder, WithoutInterfaceReturnsAtOnce)
{
    ControlOptions o;
    CameraState state;
    std::atomic<bool> stop{false};
    EXPECT_EQ(RunDiscoveryResponder(o, state, stop), 0);
    o.iface = "no-such-if0";
    EXPECT_NE(RunDiscoveryResponder(o, state, stop), 0);
}

}  // namespace
}  // namespace camsim
