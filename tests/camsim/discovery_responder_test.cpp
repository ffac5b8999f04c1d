// Raw-Ethernet discovery between network namespaces: two simulated cameras, each in a namespace
// of its own at one end of a veth pair, and the probing end in a third namespace. Needs root and
// `ip netns`; skipped otherwise. Namespaces and links are removed at the end, also on failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "camera_in_namespace.h"
#include "control_server.h"
#include "control_test_support.h"
#include "discovery/frames.h"
#include "discovery_socket.h"
#include "test_network.h"

namespace camsim {
namespace {

using lv::test::CameraInNamespace;
using lv::test::InNamespace;
using lv::test::ProbeAndWait;
using lv::test::TestNetwork;

TEST(DiscoveryResponder, AnswersProbesFromTwoCamerasInTheirNamespaces)
{
    if (const std::string why = lv::test::NamespacesUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    TestNetwork net("lvcs");
    const std::string cam1 = net.addNamespace("c1"), cam2 = net.addNamespace("c2"), probe = net.addNamespace("p");
    ASSERT_FALSE(cam1.empty());
    ASSERT_FALSE(cam2.empty());
    ASSERT_FALSE(probe.empty());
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
