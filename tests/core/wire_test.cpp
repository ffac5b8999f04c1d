/*
 * Checks the fixed byte layouts of the stream hello, the frame header and the discovery probe and
 * reply. Most tests build the bytes from a struct, compare them with a literal array, then parse
 * the array back and compare the fields. The parsing tests put junk in the unused bytes and expect
 * it to be skipped. The reply tests also expect a parse to fail when the order bytes, the type or
 * the length is wrong.
 */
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
        EXPECT_EQ(h.isH264(), c.h264) << c.flags;
    }
}

// The hello is 16 bytes: identity, width and height (u16 little-endian), four unused bytes, the
// flags (u16 little-endian, 0x0108 both set for H.264) and two unused bytes.
TEST(StreamWireTest, HelloBytes)
{
    // For 1280x720, 1280 = 0x0500 gives the bytes 00 05 and 720 = 0x02D0 gives D0 02; for
    // 1920x1080 the bytes are 80 07 and 38 04.
    const struct {
        StreamHello hello;
        std::array<uint8_t, 16> bytes;
    } cases[] = {
        {{{8, 4, 3, 1}, 1280, 720, 0x0108},
         {8, 4, 3, 1, 0x00, 0x05, 0xD0, 0x02, 0, 0, 0, 0, 0x08, 0x01, 0, 0}},
        {{{2, 1, 21, 7}, 1920, 1080, 0x0000},
         {2, 1, 21, 7, 0x80, 0x07, 0x38, 0x04, 0, 0, 0, 0, 0x00, 0x00, 0, 0}},
        {{{0xFF, 0, 0x80, 0x7F}, 0xABCD, 0x1234, 0xFEDC},
         {0xFF, 0, 0x80, 0x7F, 0xCD, 0xAB, 0x34, 0x12, 0, 0, 0, 0, 0xDC, 0xFE, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hello.width);
        EXPECT_EQ(BuildStreamHello(c.hello), c.bytes);
        const StreamHello parsed = ParseStreamHello(c.bytes);
        EXPECT_EQ(parsed.identity, c.hello.identity);
        EXPECT_EQ(parsed.width, c.hello.width);
        EXPECT_EQ(parsed.height, c.hello.height);
        EXPECT_EQ(parsed.flags, c.hello.flags);
    }
}

TEST(StreamWireTest, HelloParsingIgnoresTheUnusedBytes)
{
    // The unused bytes hold 9s and 7s, yet the fields come out as if they were zero.
    const std::array<uint8_t, 16> bytes = {8, 4, 3, 1, 0x00, 0x05, 0xD0, 0x02, 9, 9, 9, 9, 0x08, 0x01, 7, 7};
    StreamHello h = ParseStreamHello(bytes);
    EXPECT_EQ(h.identity, (std::array<uint8_t, 4>{8, 4, 3, 1}));
    EXPECT_EQ(h.width, 1280);
    EXPECT_EQ(h.height, 720);
    EXPECT_EQ(h.flags, 0x0108);
    EXPECT_TRUE(h.isH264());
}

TEST(StreamWireTest, DomePreambleTypes)
{
    // Every byte value is tried: only type 3 and types 30 through 39 expect the preamble.
    for (int t = 0; t < 256; ++t)
        EXPECT_EQ(ExpectsDomePreamble(static_cast<uint8_t>(t)), t == 3 || (t >= 30 && t <= 39)) << t;
}

// A frame header is 16 bytes: the kind byte (bits 0-3 the kind, bit 7 "not decodable"), three
// unused bytes, the payload length (u32 little-endian) and eight unused bytes.
TEST(StreamWireTest, FrameHeaderBytes)
{
    const struct {
        FrameHeader header;
        std::array<uint8_t, 16> bytes;
    } cases[] = {
        {{0x00, 600}, {0x00, 0, 0, 0, 0x58, 0x02, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{0x80, 70000}, {0x80, 0, 0, 0, 0x70, 0x11, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{0x01, 512}, {0x01, 0, 0, 0, 0x00, 0x02, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{0x8F, 0xDEADBEEF}, {0x8F, 0, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header.length);
        EXPECT_EQ(BuildFrameHeader(c.header), c.bytes);
        const FrameHeader parsed = ParseFrameHeader(c.bytes);
        EXPECT_EQ(parsed.kindByte, c.header.kindByte);
        EXPECT_EQ(parsed.length, c.header.length);
    }
}

TEST(StreamWireTest, FrameHeaderKindBitAndLength)
{
    const struct {
        std::array<uint8_t, 16> bytes;
        uint8_t kind;
        bool notDecodable;
        uint32_t length;
    } cases[] = {
        {{0x80, 1, 2, 3, 0x58, 0x02, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, kMediaVideo, true, 600},
        {{0x00, 0, 0, 0, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kMediaVideo, false, 16},
        {{0x01, 9, 9, 9, 0x00, 0x02, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9}, kMediaSpeech, false, 512},
        {{0x71, 0, 0, 0, 0x00, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, kMediaSpeech, false, 0x01000000},
    };
    for (const auto& c : cases) {
        const FrameHeader h = ParseFrameHeader(c.bytes);
        SCOPED_TRACE(h.length);
        EXPECT_EQ(h.kind(), c.kind);
        EXPECT_EQ(h.notDecodable(), c.notDecodable);
        EXPECT_EQ(h.length, c.length);
    }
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
    // The camera 00-1A-2B-3C-4D-5E at 192.168.1.88 answering 02-00-00-00-00-01.
    const std::array<uint8_t, 42> reply = {
        0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x09, 0x09,
        0x00, 0x00, 0x00, 0x00, 0x06, 0x04, 0x02, 0x00, 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E,
        192,  168,  1,    88,   0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    // Bytes 20 and 21 hold 02 00, and the camera's MAC appears at bytes 6 to 11 and again at bytes
    // 22 to 27.
    EXPECT_EQ(BuildReply({0x02, 0, 0, 0, 0, 1}, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, {192, 168, 1, 88}), reply);
    auto parsed = ParseReply(reply);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->mac, (MacAddress{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
    EXPECT_EQ(parsed->ip, (Ipv4Address{192, 168, 1, 88}));

    auto networkOrder = reply;
    // The same value in big-endian order, 00 02, is not accepted as a reply.
    networkOrder[20] = 0x00;
    networkOrder[21] = 0x02;
    EXPECT_FALSE(ParseReply(networkOrder));
    auto otherType = reply;
    // Byte 13 changed from 0x09 to 0x06 is not accepted, and one byte short of 42 is not accepted
    // either.
    otherType[13] = 0x06;
    EXPECT_FALSE(ParseReply(otherType));
    EXPECT_FALSE(ParseReply(std::span(reply).first(41)));
}

}  // namespace
}  // namespace lv
