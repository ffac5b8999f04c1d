// Raw-Ethernet discovery between network namespaces: two simulated cameras, each in a namespace
// of its own at one end of a veth pair, and the probing end in a third namespace; and one camera
// answering as each of its faults on demand says. Needs root and `ip netns`; skipped otherwise.
// Namespaces and links are removed at the end, also on failure.
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "camera_in_namespace.h"
#include "control_server.h"
#include "control_test_support.h"
#include "discovery/frames.h"
#include "discovery_socket.h"
#include "privileged_tests.h"
#include "test_network.h"

namespace camsim {
namespace {

using lv::test::CameraInNamespace;
using lv::test::InNamespace;
using lv::test::ProbeAndWait;
using lv::test::TestNetwork;

// The probe of the adapter 02-00-00-00-00-0N at `ip`, written out: broadcast, ethertype 09 09,
// hardware 6 / protocol 4, operation 1 low byte first, a zero sender MAC, the adapter's address,
// a broadcast target MAC and 192.168.1.0.
std::vector<uint8_t> Probe(uint8_t n, std::array<uint8_t, 4> ip)
{
    return {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x00, n,    0x09, 0x09,
            0x00, 0x00, 0x00, 0x00, 0x06, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            ip[0], ip[1], ip[2], ip[3], 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0, 0xA8, 0x01, 0x00};
}

TEST(DiscoveryResponder, AnswersProbesFromTwoCamerasInTheirNamespaces)
{
    LV_SKIP_UNLESS_PRIVILEGED(lv::test::NamespacesUnavailable());
    TestNetwork net("lvcs");
    const std::string cam1 = net.addNamespace("c1"), cam2 = net.addNamespace("c2"), probe = net.addNamespace("p");
    ASSERT_FALSE(cam1.empty());
    ASSERT_FALSE(cam2.empty());
    ASSERT_FALSE(probe.empty());
    ASSERT_TRUE(net.link(cam1, "cam0", "02:00:00:00:01:01", probe, "prb1", "02:00:00:00:00:01"));
    ASSERT_TRUE(net.link(cam2, "cam0", "02:00:00:00:02:01", probe, "prb2", "02:00:00:00:00:02"));

    const lv::test::TempPath log1("-cam1.jsonl"), log2("-cam2.jsonl");
    CameraInNamespace camera1(cam1, "cam0", {0x00, 0x00, 0x12, 0x34, 0x56, 0x78}, {192, 168, 1, 201}, log1.str());
    CameraInNamespace camera2(cam2, "cam0", {0x00, 0x00, 0x12, 0x34, 0x56, 0x79}, {10, 1, 2, 3}, log2.str());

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
    const auto built = lv::BuildProbe(prb1, {192, 168, 1, 10});
    EXPECT_EQ(test::Hex({built.begin(), built.end()}), test::Hex(Probe(1, {192, 168, 1, 10})));
    auto reply = ProbeAndWait(sock1, if1, Probe(1, {192, 168, 1, 10}));
    ASSERT_GE(reply.size(), 42u);
    // Addressed to the prober, from the camera; ethertype 09 09, hardware 6 / protocol 4,
    // operation 2 least significant byte first, the camera's MAC and address.
    const std::vector<uint8_t> expected{
        0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x09, 0x09,
        0x00, 0x00, 0x00, 0x00, 0x06, 0x04, 0x02, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78,
        0xC0, 0xA8, 0x01, 0xC9, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(test::Hex({reply.begin(), reply.begin() + 42}), test::Hex(expected));

    reply = ProbeAndWait(sock2, if2, Probe(2, {10, 1, 2, 100}));
    ASSERT_GE(reply.size(), 42u);
    const std::vector<uint8_t> expected2{
        0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x12, 0x34, 0x56, 0x79, 0x09, 0x09,
        0x00, 0x00, 0x00, 0x00, 0x06, 0x04, 0x02, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x79,
        0x0A, 0x01, 0x02, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(test::Hex({reply.begin(), reply.begin() + 42}), test::Hex(expected2));
    auto parsed = lv::ParseReply(reply);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->mac, (lv::MacAddress{0x00, 0x00, 0x12, 0x34, 0x56, 0x79}));
    EXPECT_EQ(parsed->ip, (lv::Ipv4Address{10, 1, 2, 3}));

    // An identity changed by 2:0 / 2:5 is what the next probe reports.
    {
        std::lock_guard lock(camera1.state().identityMutex);
        camera1.state().ip = {192, 168, 1, 77};
    }
    parsed = lv::ParseReply(ProbeAndWait(sock1, if1, Probe(1, {192, 168, 1, 10})));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->ip, (lv::Ipv4Address{192, 168, 1, 77}));

    // Frames that are not probes get no answer: a reply, and a probe whose operation is in
    // network byte order.
    auto notProbe = Probe(1, {1, 2, 3, 4});
    notProbe[20] = 0x02;
    EXPECT_TRUE(ProbeAndWait(sock1, if1, notProbe, 300).empty());
    auto bigEndianOp = Probe(1, {192, 168, 1, 10});
    bigEndianOp[20] = 0x00;
    bigEndianOp[21] = 0x01;
    EXPECT_TRUE(ProbeAndWait(sock1, if1, bigEndianOp, 300).empty());

    auto probes = test::Events(test::ReadLog(log1.path()), "probe");
    ASSERT_GE(probes.size(), 2u);
    EXPECT_EQ(probes.front()["from"], "02-00-00-00-00-01");
    EXPECT_EQ(probes.front()["ip"], "192.168.1.201");
    EXPECT_EQ(probes.back()["ip"], "192.168.1.77");
    EXPECT_EQ(camera1.result(), 0);
}

// Every frame that reaches the prober from the camera, sending probes until the camera has
// logged hearing one and then until as many answers as it logged have come in, each
// `framesPerAnswer` frames; then `settleMs` more for frames that must not come. The probes
// heard are returned in `heard`.
std::vector<std::vector<uint8_t>> FramesAnswering(int sock, int ifindex, std::span<const uint8_t> probe,
                                                  const std::filesystem::path& log, size_t framesPerAnswer,
                                                  size_t& heard, int settleMs = 300)
{
    std::vector<std::vector<uint8_t>> frames;
    auto receive = [&](int waitMs) {
        pollfd pfd{sock, POLLIN, 0};
        if (::poll(&pfd, 1, waitMs) != 1)
            return;
        uint8_t frame[2048];
        sockaddr_ll from{};
        socklen_t len = sizeof from;
        const long got = ::recvfrom(sock, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (got > 0 && from.sll_pkttype != PACKET_OUTGOING)
            frames.emplace_back(frame, frame + got);
    };
    auto probesHeard = [&] { return test::Events(test::ReadLog(log), "probe").size(); };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kPatienceMs);
    auto nextSend = std::chrono::steady_clock::now();
    while (probesHeard() == 0 && std::chrono::steady_clock::now() < until) {
        if (std::chrono::steady_clock::now() >= nextSend) {
            SendDiscoveryFrame(sock, ifindex, probe);
            nextSend += std::chrono::milliseconds(250);
        }
        receive(20);
    }
    while (frames.size() < probesHeard() * framesPerAnswer && std::chrono::steady_clock::now() < until)
        receive(20);
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(settleMs);
    while (std::chrono::steady_clock::now() < settled)
        receive(20);
    heard = probesHeard();
    return frames;
}

std::vector<uint8_t> Padded(std::vector<uint8_t> frame)
{
    frame.resize(std::max<size_t>(frame.size(), 60), 0);
    return frame;
}

TEST(DiscoveryResponder, AnswersAsItsFaultsSay)
{
    LV_SKIP_UNLESS_PRIVILEGED(lv::test::NamespacesUnavailable());
    TestNetwork net("lvcf");
    const std::string cam = net.addNamespace("c"), probeNs = net.addNamespace("p");
    ASSERT_FALSE(cam.empty());
    ASSERT_FALSE(probeNs.empty());
    ASSERT_TRUE(net.link(cam, "cam0", "02:00:00:00:01:01", probeNs, "prb1", "02:00:00:00:00:01"));
    int sock = -1, ifindex = 0;
    ASSERT_TRUE(InNamespace(probeNs, [&] { sock = OpenDiscoverySocket("prb1", ifindex); }));
    ASSERT_GE(sock, 0);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{sock};

    const lv::MacAddress mac{0x00, 0x00, 0x12, 0x34, 0x56, 0x78};
    const lv::Ipv4Address ip{192, 168, 1, 201};
    // The whole answer: the prober, the camera, 09 09, hardware 6 / protocol 4, operation 2,
    // the camera's MAC and address, the prober again, four zeros.
    const std::vector<uint8_t> whole{
        0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x09, 0x09,
        0x00, 0x00, 0x00, 0x00, 0x06, 0x04, 0x02, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78,
        0xC0, 0xA8, 0x01, 0xC9, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    const std::vector<uint8_t> header(whole.begin(), whole.begin() + 14);
    auto withHeader = [&](size_t from, size_t to) {
        std::vector<uint8_t> frame = header;
        frame.insert(frame.end(), whole.begin() + static_cast<long>(from), whole.begin() + static_cast<long>(to));
        return Padded(frame);
    };
    ControlFaults silent, refuse, garbage, closeMid, split8, split40;
    silent.silent = true;
    refuse.refuse = true;
    garbage.garbage = true;
    closeMid.closeMidReply = true;
    split8.splitReplies = 8;
    split40.splitReplies = 40;
    const struct {
        const char* what;
        ControlFaults faults;
        std::vector<std::vector<uint8_t>> frames;   // the frames of one answer; for garbage, its size
        const char* logged;                         // the fault's kind in the log, or null
    } cases[] = {
        {"no fault: the answer padded to 60 bytes", {}, {Padded({whole.begin(), whole.end()})}, nullptr},
        {"silent: no answer", silent, {}, "withheld"},
        {"refusing: no answer", refuse, {}, "refused"},
        {"garbage: a true header, a scrambled payload", garbage, {std::vector<uint8_t>(60)}, "garbage"},
        {"close mid-reply: the first 21 bytes, padded", closeMid, {Padded({whole.begin(), whole.begin() + 21})},
         "close mid-reply"},
        {"split by 8: four frames of 8, 8, 8 and 4 payload bytes", split8,
         {withHeader(14, 22), withHeader(22, 30), withHeader(30, 38), withHeader(38, 42)}, "split"},
        {"split by 40: the payload fits one frame", split40, {Padded({whole.begin(), whole.end()})}, "split"},
    };
    const auto probe = Probe(1, {192, 168, 1, 10});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const lv::test::TempPath logFile("-faulty.jsonl");
        const auto log = logFile.path();
        size_t heard = 0;
        std::vector<std::vector<uint8_t>> frames;
        {
            CameraInNamespace camera(cam, "cam0", mac, ip, log, 1, c.faults);
            frames = FramesAnswering(sock, ifindex, probe, log, c.frames.size(), heard);
            EXPECT_EQ(camera.result(), 0);
        }
        ASSERT_GE(heard, 1u);
        ASSERT_EQ(frames.size(), heard * c.frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            const auto& expected = c.frames[i % c.frames.size()];
            if (c.faults.garbage) {
                ASSERT_EQ(frames[i].size(), 60u);
                EXPECT_EQ(test::Hex({frames[i].begin(), frames[i].begin() + 14}), test::Hex(header));
                EXPECT_NE(test::Hex({frames[i].begin() + 14, frames[i].begin() + 42}),
                          test::Hex({whole.begin() + 14, whole.end()}));
                EXPECT_FALSE(lv::ParseReply(frames[i])) << test::Hex(frames[i]);
            } else {
                EXPECT_EQ(test::Hex(frames[i]), test::Hex(expected)) << "frame " << i;
            }
        }
        const auto entries = test::ReadLog(log);
        const auto probes = test::Events(entries, "probe");
        ASSERT_EQ(probes.size(), heard);
        EXPECT_EQ(probes.front()["answered"], !c.frames.empty());
        const auto faults = test::Events(entries, "fault");
        if (!c.logged) {
            EXPECT_TRUE(faults.empty());
            continue;
        }
        ASSERT_EQ(faults.size(), heard);
        EXPECT_EQ(faults.front()["kind"], c.logged);
        EXPECT_EQ(faults.front()["command"], "probe");
        EXPECT_EQ(faults.front()["reply_len"], 42);
    }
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
