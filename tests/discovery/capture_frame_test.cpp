// What the capture callback makes of the frames an adapter delivers, written out byte by byte:
// a camera's reply lists the camera; our own probe, other ethertypes, the operation in network
// byte order and short frames are ignored. The probe and the reply the code builds are the same
// literal bytes.
#include <gtest/gtest.h>

#include "discovery/camera_search.h"
#include "discovery_test_support.h"

namespace lv {
namespace {

using test::HexBytes;

// The camera 00-00-12-34-56-78 at 192.168.1.201 answering 02-00-00-00-00-01.
constexpr char kReply[] =
    "02 00 00 00 00 01  00 00 12 34 56 78  09 09  00 00 00 00 06 04  02 00  00 00 12 34 56 78  c0 a8 01 c9"
    "  02 00 00 00 00 01  00 00 00 00";

// The probe of the adapter 02-00-00-00-00-01 at 10.20.1.1: broadcast, ethertype 09 09, hardware
// 6 / protocol 4, operation 1 low byte first, a zero sender MAC, the adapter's address, a
// broadcast target MAC and 192.168.1.0.
constexpr char kProbe[] =
    "ff ff ff ff ff ff  02 00 00 00 00 01  09 09  00 00 00 00 06 04  01 00  00 00 00 00 00 00  0a 14 01 01"
    "  ff ff ff ff ff ff  c0 a8 01 00";

// BuildProbe and BuildReply must produce exactly the hand-written frames, and IsProbe and
// ParseReply must tell the two apart, so a probe heard back on the adapter never reads as a
// camera.
TEST(CaptureFrameTest, ProbeAndReplyAreTheLiteralBytes)
{
    const std::vector<uint8_t> probe = HexBytes(kProbe), reply = HexBytes(kReply);
    // Both frames are 42 bytes: a 14-byte Ethernet header (destination 6, source 6, ethertype 2)
    // and a 28-byte body of 6 + 2 + 6 + 4 + 6 + 4. Checking the sizes first catches a mistyped
    // literal before the builders are blamed.
    ASSERT_EQ(probe.size(), 42u);
    ASSERT_EQ(reply.size(), 42u);
    const auto builtProbe = BuildProbe({0x02, 0, 0, 0, 0, 0x01}, {10, 20, 1, 1});
    EXPECT_EQ(std::vector<uint8_t>(builtProbe.begin(), builtProbe.end()), probe);
    const auto builtReply = BuildReply({0x02, 0, 0, 0, 0, 0x01}, {0x00, 0x00, 0x12, 0x34, 0x56, 0x78}, {192, 168, 1, 201});
    EXPECT_EQ(std::vector<uint8_t>(builtReply.begin(), builtReply.end()), reply);

    // The probe carries operation 01 00 at offset 20 and the reply 02 00, so each check accepts
    // only one of the two frames.
    EXPECT_TRUE(IsProbe(probe));
    EXPECT_FALSE(IsProbe(reply));
    EXPECT_FALSE(ParseReply(probe));
    const auto parsed = ParseReply(reply);
    ASSERT_TRUE(parsed);
    // Here the source MAC at 6 equals the one at 22, so this check alone does not show which is
    // read; the table test below separates them.
    EXPECT_EQ(parsed->mac, (MacAddress{0x00, 0x00, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(parsed->ip, (Ipv4Address{192, 168, 1, 201}));
}

TEST(CaptureFrameTest, OnlyACameraReplyListsTheCamera)
{
    // Each case gives a hex frame and, for a frame that must list a camera, the row's expected
    // address and MAC text; both are null for a frame that must be ignored.
    const struct {
        const char* what;
        std::string frame;
        const char* ip;    // listed address, or null when ignored
        const char* mac;
    } cases[] = {
        {"a camera's reply", kReply, "192.168.1.201", "00-00-12-34-56-78"},
        {"a reply padded to Ethernet's 60 bytes", std::string(kReply) + " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
         "192.168.1.201", "00-00-12-34-56-78"},
        {"the MAC is read at 22, not the sender's at 6",
         "02 00 00 00 00 01  aa bb cc dd ee ff  09 09  00 00 00 00 06 04  02 00  00 1a 2b 3c 4d 5e  0a 01 02 03"
         "  02 00 00 00 00 01  00 00 00 00",
         "10.1.2.3", "00-1a-2b-3c-4d-5e"},
        {"our own probe, captured back", kProbe, nullptr, nullptr},
        {"operation 2 in network byte order",
         "02 00 00 00 00 01  00 00 12 34 56 78  09 09  00 00 00 00 06 04  00 02  00 00 12 34 56 78  c0 a8 01 c9"
         "  02 00 00 00 00 01  00 00 00 00",
         nullptr, nullptr},
        {"operation 513",
         "02 00 00 00 00 01  00 00 12 34 56 78  09 09  00 00 00 00 06 04  02 02  00 00 12 34 56 78  c0 a8 01 c9"
         "  02 00 00 00 00 01  00 00 00 00",
         nullptr, nullptr},
        {"an ARP reply",
         "02 00 00 00 00 01  00 00 12 34 56 78  08 06  00 01 08 00 06 04  00 02  00 00 12 34 56 78  c0 a8 01 c9"
         "  02 00 00 00 00 01  0a 14 01 01",
         nullptr, nullptr},
        {"ethertype 09 08",
         "02 00 00 00 00 01  00 00 12 34 56 78  09 08  00 00 00 00 06 04  02 00  00 00 12 34 56 78  c0 a8 01 c9"
         "  02 00 00 00 00 01  00 00 00 00",
         nullptr, nullptr},
        {"41 bytes",
         "02 00 00 00 00 01  00 00 12 34 56 78  09 09  00 00 00 00 06 04  02 00  00 00 12 34 56 78  c0 a8 01 c9"
         "  02 00 00 00 00 01  00 00 00",
         nullptr, nullptr},
        {"the address cut off", "02 00 00 00 00 01  00 00 12 34 56 78  09 09  00 00 00 00 06 04  02 00  00 00 12 34 56 78  c0 a8",
         nullptr, nullptr},
        {"the first half of a reply, padded to 60 bytes by the camera's Ethernet controller",
         "02 00 00 00 00 01  00 00 12 34 56 78  09 09  00 00 00 00 06 04  02  00 00 00 00 00 00 00 00 00 00 00"
         "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
         nullptr, nullptr},
        {"the first 8 payload bytes of a split reply, padded",
         "02 00 00 00 00 01  00 00 12 34 56 78  09 09  00 00 00 00 06 04  02 00  00 00 00 00 00 00  00 00 00 00"
         "  00 00 00 00 00 00  00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
         nullptr, nullptr},
        {"a broadcast camera MAC",
         "02 00 00 00 00 01  00 00 12 34 56 78  09 09  00 00 00 00 06 04  02 00  ff ff ff ff ff ff  c0 a8 01 c9"
         "  02 00 00 00 00 01  00 00 00 00",
         nullptr, nullptr},
        {"a multicast camera MAC",
         "02 00 00 00 00 01  00 00 12 34 56 78  09 09  00 00 00 00 06 04  02 00  01 00 5e 00 00 01  c0 a8 01 c9"
         "  02 00 00 00 00 01  00 00 00 00",
         nullptr, nullptr},
        {"a locally administered camera MAC",
         "02 00 00 00 00 01  02 00 00 00 00 07  09 09  00 00 00 00 06 04  02 00  02 00 00 00 00 07  0a 00 00 07"
         "  02 00 00 00 00 01  00 00 00 00",
         "10.0.0.7", "02-00-00-00-00-07"},
        {"nothing", "", nullptr, nullptr},
    };
    // Each case gets a fresh observer and search, so a camera listed by one case cannot turn the
    // next case's reply into a duplicate.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto observer = std::make_shared<test::RecordingObserver>();
        CIPCameraSearch search(observer);
        const std::vector<uint8_t> frame = HexBytes(c.frame);
        // The frame is delivered as if heard on capture adapter 0, on the test's own thread.
        search.OnCaptureFrame(0, frame);
        const auto rows = observer->rows();
        // An ignored frame must leave both the observer's rows and the search's own list empty.
        if (!c.ip) {
            EXPECT_TRUE(rows.empty());
            EXPECT_TRUE(search.Cameras().empty());
            continue;
        }
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].ip, c.ip);
        EXPECT_EQ(rows[0].mac, c.mac);
        // The first camera of a search is numbered row 0.
        EXPECT_EQ(rows[0].row, 0);
        ASSERT_EQ(search.Cameras().size(), 1u);
    }
}

// Addresses print in plain decimal without leading zeros, and MACs as two lower-case hex digits
// per byte joined by hyphens. The third case uses upper-case literals (0xB0, 0xEF) to show the
// output is lower case regardless, and single-digit bytes keep their leading zero.
TEST(CaptureFrameTest, RowTextsAreDottedDecimalAndLowerCaseHex)
{
    const struct {
        Ipv4Address ip;
        MacAddress mac;
        const char* ipText;
        const char* macText;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, "0.0.0.0", "00-00-00-00-00-00"},
        {{255, 255, 255, 255}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "255.255.255.255", "ff-ff-ff-ff-ff-ff"},
        {{192, 168, 1, 9}, {0x00, 0x0a, 0xB0, 0x1c, 0x2d, 0xEF}, "192.168.1.9", "00-0a-b0-1c-2d-ef"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IpText(c.ip), c.ipText);
        EXPECT_EQ(MacText(c.mac), c.macText);
    }
}

}  // namespace
}  // namespace lv
