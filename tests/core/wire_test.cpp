#include <gtest/gtest.h>

#include "discovery/frames.h"
#include "stream/wire.h"

namespace lv {
namespace {

TEST(StreamWireTest, HelloFlagsChooseTheCodec)
{
    const struct {
        uint16_t flags;
        bool h264;
    } cases[] = {{0x0108, true}, {0xFFFF, true}, {0x0008, false}, {0x0100, false}, {0, false}};
    for (const auto& c : cases) {
        StreamHello h;
        h.flags = c.flags;
        auto bytes = BuildStreamHello(h);
        EXPECT_EQ(ParseStreamHello(bytes).isH264(), c.h264) << c.flags;
    }
}

TEST(StreamWireTest, HelloFieldsSitAtTheirOffsets)
{
    const std::array<uint8_t, 16> bytes = {8, 4, 3, 1, 0x00, 0x05, 0xD0, 0x02, 9, 9, 9, 9, 0x08, 0x01, 7, 7};
    StreamHello h = ParseStreamHello(bytes);
    EXPECT_EQ(h.identity, (std::array<uint8_t, 4>{8, 4, 3, 1}));
    EXPECT_EQ(h.width, 1280);
    EXPECT_EQ(h.height, 720);
    EXPECT_TRUE(h.isH264());
}

TEST(StreamWireTest, DomePreambleTypes)
{
    for (int t = 0; t < 256; ++t)
        EXPECT_EQ(ExpectsDomePreamble(static_cast<uint8_t>(t)), t == 3 || (t >= 30 && t <= 39)) << t;
}

TEST(StreamWireTest, FrameHeaderKindBitAndLength)
{
    const std::array<uint8_t, 16> bytes = {0x80, 1, 2, 3, 0x58, 0x02, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    FrameHeader h = ParseFrameHeader(bytes);
    EXPECT_EQ(h.kind(), kMediaVideo);
    EXPECT_TRUE(h.notDecodable());
    EXPECT_EQ(h.length, 600u);
    EXPECT_EQ(ParseFrameHeader(BuildFrameHeader({0x01, 512})).kind(), kMediaSpeech);
}

TEST(DiscoveryFramesTest, ProbeHasTheBytesOfTheWire)
{
    auto probe = BuildProbe({0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, {10, 0, 0, 7});
    const std::array<uint8_t, 42> expected = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x09, 0x09,
        0x00, 0x00, 0x00, 0x00, 0x06, 0x04, 0x01, 0x00, 0, 0, 0, 0, 0, 0,
        10, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC0, 0xA8, 0x01, 0x00};
    EXPECT_EQ(probe, expected);
    EXPECT_TRUE(IsProbe(probe));
    EXPECT_FALSE(ParseReply(probe));   // our own probe, captured back, is not a reply
}

TEST(DiscoveryFramesTest, ReplyIsParsedAndOtherFramesAreIgnored)
{
    auto reply = BuildReply({0x02, 0, 0, 0, 0, 1}, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, {192, 168, 1, 88});
    auto parsed = ParseReply(reply);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->mac, (MacAddress{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
    EXPECT_EQ(parsed->ip, (Ipv4Address{192, 168, 1, 88}));

    auto networkOrder = reply;
    networkOrder[20] = 0x00;
    networkOrder[21] = 0x02;
    EXPECT_FALSE(ParseReply(networkOrder));
    auto otherType = reply;
    otherType[13] = 0x06;
    EXPECT_FALSE(ParseReply(otherType));
    EXPECT_FALSE(ParseReply(std::span(reply).first(41)));
}

}  // namespace
}  // namespace lv
