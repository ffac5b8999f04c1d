// The machine's side of discovery without a camera: which adapters are searched (in a network
// namespace made for the test), loading the capture library, and starts that cannot capture.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "discovery/adapters.h"
#include "discovery/camera_search.h"
#include "discovery/capture_library.h"
#include "discovery_test_support.h"
#include "privileged_tests.h"
#include "test_network.h"

namespace lv {
namespace {

TEST(CaptureLibraryTest, LoadsOnceAndKeepsIt)
{
    const CaptureLibrary* first = LoadCaptureLibrary();
    ASSERT_NE(first, nullptr) << "libpcap is installed by scripts/setup.sh";
    EXPECT_EQ(LoadCaptureLibrary(), first);
    EXPECT_NE(first->create, nullptr);
    EXPECT_NE(first->sendPacket, nullptr);
    EXPECT_NE(first->setDirection, nullptr);
}

TEST(CaptureLibraryTest, MissingLibraryOrEntryPointIsRefused)
{
    const struct {
        std::initializer_list<const char*> names;
        const char* why;
    } cases[] = {
        {{"liblumivane-no-such-capture.so"}, "libpcap is not installed"},
        {{}, "libpcap is not installed"},
        // The C library opens, but it is no capture library.
        {{"libc.so.6"}, "the capture library has no pcap_create"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(OpenCaptureLibrary(c.names, why), nullptr);
        EXPECT_EQ(why, c.why);
    }
    std::string why;
    EXPECT_NE(OpenCaptureLibrary({"liblumivane-no-such-capture.so", "libpcap.so.0.8"}, why), nullptr) << why;
}

TEST(OpenAdaptersTest, StartsWithoutAnAdapterThatOpens)
{
    const CaptureLibrary* lib = LoadCaptureLibrary();
    ASSERT_NE(lib, nullptr);
    AdapterTable none;
    auto observer = std::make_shared<test::RecordingObserver>();
    EXPECT_EQ(CIPCameraSearch(observer).OpenAdapters(*lib, none), DiscoveryStatus::kNoAdapters);

    AdapterTable missing;
    missing.records[0].name = "lvnosuch0";
    missing.count = 1;
    CIPCameraSearch search(observer);
    const DiscoveryStatus status = search.OpenAdapters(*lib, missing);
    EXPECT_TRUE(status == DiscoveryStatus::kNoAdapterOpened || status == DiscoveryStatus::kNeedsPermission);
    EXPECT_EQ(search.Status(), status);
    EXPECT_EQ(search.OpenAdapters(*lib, AdapterTable{}), status);   // once
    EXPECT_TRUE(search.OpenAdapterNames().empty());
    search.SendProbes();   // nothing to send on, and nothing breaks
    search.Stop();
}

// In a namespace of its own: adapters that are down, the loopback, and adapters without an
// Ethernet address are left out; the rest come in the system's order with their first IPv4
// address; beyond sixteen they are counted only.
TEST(EnumerateAdaptersTest, UpNonLoopbackAdaptersWithAMacInTheSystemsOrder)
{
    LV_SKIP_UNLESS_PRIVILEGED(test::NamespacesUnavailable());
    test::TestNetwork net("lvad");
    const std::string host = net.addNamespace("h"), peer = net.addNamespace("p");
    ASSERT_FALSE(host.empty());
    ASSERT_FALSE(peer.empty());
    ASSERT_TRUE(net.link(host, "eth7", "02:00:00:00:07:01", peer, "p7", "02:00:00:00:07:02"));
    ASSERT_TRUE(net.link(host, "eth3", "02:00:00:00:03:01", peer, "p3", "02:00:00:00:03:02"));
    ASSERT_TRUE(net.addAddress(host, "eth3", "10.20.3.4/24"));
    ASSERT_TRUE(net.addAddress(host, "eth3", "172.16.0.9/16"));
    ASSERT_TRUE(net.link(host, "down0", "02:00:00:00:0d:01", peer, "pd", "02:00:00:00:0d:02"));
    ASSERT_EQ(test::RunQuietly("ip -n " + host + " link set down0 down"), 0);
    // A tunnel is up but has no Ethernet address.
    test::RunQuietly("ip -n " + host + " link add tun9 type ipip local 10.20.3.4 remote 10.20.3.5");
    test::RunQuietly("ip -n " + host + " link set tun9 up");

    AdapterTable table;
    int count = -1;
    ASSERT_TRUE(test::InNamespace(host, [&] { count = EnumerateAdapters(table); }));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(table.records[0].name, "eth7");
    EXPECT_EQ(table.records[0].mac, (MacAddress{0x02, 0, 0, 0, 0x07, 0x01}));
    EXPECT_EQ(table.records[0].ipv4, (Ipv4Address{0, 0, 0, 0}));
    EXPECT_EQ(table.records[1].name, "eth3");
    EXPECT_EQ(table.records[1].ipv4, (Ipv4Address{10, 20, 3, 4}));

    for (int i = 0; i < 16; ++i) {
        char mac[32];
        std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:", 0x20 + i);
        ASSERT_TRUE(net.link(host, "d" + std::to_string(i), std::string(mac) + "01", peer, "q" + std::to_string(i),
                             std::string(mac) + "02"));
    }
    ASSERT_TRUE(test::InNamespace(host, [&] { count = EnumerateAdapters(table); }));
    EXPECT_EQ(count, 18);
    EXPECT_EQ(table.stored(), 16);
    EXPECT_EQ(table.records[0].name, "eth7");
    EXPECT_EQ(table.records[15].name, "d13");
}

}  // namespace
}  // namespace lv
