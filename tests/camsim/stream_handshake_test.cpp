/*
 * Checks the byte layouts the simulated camera's stream handshake builds from StreamOptions: the
 * 16-byte hello, the dome preamble of a 12-byte header plus 26-byte entries that only some camera
 * types send, and the 16-byte media header. Each test sets a few options, calls one builder and
 * compares its result with bytes written out by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "stream_handshake.h"

namespace camsim {
namespace {

// Narrows each int to one byte, so expected frames can be written as plain numbers and characters.
std::vector<uint8_t> Bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> out;
    for (int b : list)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

// Copies a builder's fixed-size array into a vector so it compares with the expected bytes;
// deduction matches only std::array<uint8_t, N>.
template <size_t N>
std::vector<uint8_t> Bytes(const std::array<uint8_t, N>& a)
{
    return {a.begin(), a.end()};
}

struct HelloCase {
    const char* name;
    std::array<uint8_t, 4> identity;
    int width, height;
    VideoCodec codec;
    // Empty leaves the flag word to the codec: H.264 expects 08 01 and MPEG-4 00 00, while 0x0100
    // goes out as given.
    std::optional<uint16_t> flags;
    std::vector<uint8_t> expected;
};

TEST(StreamHandshake, HelloBytes)
{
    // Width and height go out as 16-bit little-endian words: 1920 = 0x0780 gives 80 07, and 1080 =
    // 0x0438 gives 38 04.
    const HelloCase cases[] = {
        {"default box camera", {8, 4, 21, 1}, 1280, 720, VideoCodec::kH264, {},
         Bytes({0x08, 0x04, 0x15, 0x01, 0x00, 0x05, 0xD0, 0x02, 0, 0, 0, 0, 0x08, 0x01, 0, 0})},
        {"dome, 1080p MPEG-4", {8, 4, 3, 1}, 1920, 1080, VideoCodec::kMpeg4, {},
         Bytes({0x08, 0x04, 0x03, 0x01, 0x80, 0x07, 0x38, 0x04, 0, 0, 0, 0, 0x00, 0x00, 0, 0})},
        {"ONVIF IR bullet 960x720", {86, 97, 43, 7}, 960, 720, VideoCodec::kH264, {},
         Bytes({0x56, 0x61, 0x2B, 0x07, 0xC0, 0x03, 0xD0, 0x02, 0, 0, 0, 0, 0x08, 0x01, 0, 0})},
        {"one H.264 bit only", {8, 4, 21, 1}, 1280, 720, VideoCodec::kH264, uint16_t{0x0100},
         Bytes({0x08, 0x04, 0x15, 0x01, 0x00, 0x05, 0xD0, 0x02, 0, 0, 0, 0, 0x00, 0x01, 0, 0})},
    };
    for (const auto& c : cases) {
        StreamOptions o;
        o.identity = c.identity;
        o.width = c.width;
        o.height = c.height;
        o.codec = c.codec;
        o.helloFlags = c.flags;
        EXPECT_EQ(Bytes(BuildHello(o)), c.expected) << c.name;
    }
}

TEST(StreamHandshake, DomePreambleWithEntries)
{
    StreamOptions o;
    o.identity = {8, 4, 3, 1};
    o.preambleEntries = 2;
    const auto p = BuildDomePreamble(o);
    // Three 32-bit little-endian words (1, the entry size 26, the entry count), then one 26-byte
    // entry per count.
    ASSERT_EQ(p.size(), 12u + 2 * 26);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 12), Bytes({1, 0, 0, 0, 26, 0, 0, 0, 2, 0, 0, 0}));
    std::vector<uint8_t> entry1 = Bytes({1, 0, 'P', 'R', 'E', 'S', 'E', 'T', '0', '0', '1'});
    entry1.resize(26, 0);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 12, p.begin() + 38), entry1);
    // The second entry starts at 38 with its number, and its name two bytes on, so PRESET002 ends
    // with '2' at 48.
    EXPECT_EQ(p[38], 2);
    EXPECT_EQ(p[48], '2');
}

struct PreambleCase {
    int type;
    bool preamble;
    int entries;
    size_t expectedSize;
};

TEST(StreamHandshake, WhichCamerasSendAPreamble)
{
    // The third identity byte is the type: here 3, 30, 35 and 39 send a preamble and the others
    // none; a false preamble silences even type 3, and a zero or negative count leaves only the
    // header.
    const PreambleCase cases[] = {
        {3, true, 4, 12 + 4 * 26}, {30, true, 0, 12}, {3, true, -1, 12}, {35, true, 1, 38}, {39, true, 4, 116}, {21, true, 4, 0},
        {2, true, 4, 0}, {40, true, 4, 0}, {29, true, 4, 0}, {3, false, 4, 0}, {31, false, 4, 0},
    };
    for (const auto& c : cases) {
        StreamOptions o;
        o.identity[2] = static_cast<uint8_t>(c.type);
        o.preamble = c.preamble;
        o.preambleEntries = c.entries;
        EXPECT_EQ(BuildDomePreamble(o).size(), c.expectedSize) << "type " << c.type;
    }
}

TEST(StreamHandshake, PreambleWordAndEntryCountAsSet)
{
    StreamOptions o;
    o.identity[2] = 3;
    o.preambleEntries = 0;
    o.preambleSecondWord = 256;
    EXPECT_EQ(BuildDomePreamble(o), Bytes({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
    o.preambleEntries = -2;
    o.preambleSecondWord = 257;
    // The count is written as set even when negative (-2 gives FE FF FF FF), yet no entries
    // follow; the second word takes any value.
    EXPECT_EQ(BuildDomePreamble(o), Bytes({1, 0, 0, 0, 1, 1, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST(StreamHandshake, MediaHeaderBytes)
{
    // Three fields as 32-bit little-endian words, then four zero bytes: 0x12345 becomes 45 23 01
    // 00.
    EXPECT_EQ(Bytes(BuildMediaHeader(0x80, 0x12345, 0x01020304)),
              Bytes({0x80, 0, 0, 0, 0x45, 0x23, 0x01, 0x00, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(BuildMediaHeader(1, 512, 128)), Bytes({1, 0, 0, 0, 0x00, 0x02, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace camsim
