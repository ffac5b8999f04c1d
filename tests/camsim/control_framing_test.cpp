// Cutting the control port's byte stream into messages, and dropping it on nonsense.
#include <gtest/gtest.h>

#include <vector>

#include "control_framing.h"

namespace camsim {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> out;
    for (int b : list)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

struct FramingCase {
    const char* name;
    std::vector<uint8_t> stream;
    size_t messages;   // whole messages handed on
    bool sane;         // false: the connection is dropped
};

class FramingTable : public ::testing::TestWithParam<FramingCase> {};

TEST_P(FramingTable, CutsOrDrops)
{
    const FramingCase& c = GetParam();
    // Whole, and one byte at a time: the result must not depend on how the bytes arrive.
    for (size_t piece : {c.stream.size() + 1, size_t{1}, size_t{5}}) {
        ControlFramer framer;
        std::vector<ReceivedMessage> out;
        bool sane = true;
        // Feeding stops at the first refusal, so `sane` keeps that refusal rather than a later
        // result.
        for (size_t at = 0; at < c.stream.size() && sane; at += piece)
            sane = framer.feed(std::span(c.stream).subspan(at, std::min(piece, c.stream.size() - at)), out);
        EXPECT_EQ(out.size(), c.messages) << c.name << " piece " << piece;
        EXPECT_EQ(sane, c.sane) << c.name << " piece " << piece;
        // dropped() must report the same refusal that feed() returned.
        EXPECT_EQ(framer.dropped(), !c.sane) << c.name;
    }
}

std::vector<uint8_t> Concat(std::vector<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> ChunkOf(size_t n)
{
    std::vector<uint8_t> data(n, 0x5a);
    auto m = lv::BuildFirmwareChunk(1, 43, 0, data);
    // Only the first m.size bytes of the buffer form the message. A 1016-byte chunk gives 1016 + 8
    // = 1024 bytes, which must still pass as one message.
    return {m.bytes.begin(), m.bytes.begin() + static_cast<long>(m.size)};
}

// A header is four little-endian 16-bit fields: class, code, a parameter and the total length
// including the 8 header bytes. Lengths under 8 are refused, and 0x01, 0x04 reads as 1025, one
// above the 1024-byte largest chunk. A length of 12 with only 10 bytes present waits for more
// without refusing.
INSTANTIATE_TEST_SUITE_P(
    Control, FramingTable,
    ::testing::Values(
        FramingCase{"bare 1:42", Bytes({0x01, 0, 0x2A, 0, 0, 0, 0x08, 0}), 1, true},
        FramingCase{"1:84 with argument 1", Bytes({0x01, 0, 0x54, 0, 0, 0, 0x0C, 0, 1, 0, 0, 0}), 1, true},
        FramingCase{"header alone, payload pending", Bytes({0x01, 0, 0x54, 0, 0, 0, 0x0C, 0, 1, 0}), 0, true},
        FramingCase{"two messages back to back",
                    Bytes({0x01, 0, 0x2A, 0, 0, 0, 0x08, 0, 0x02, 0, 0, 0, 0, 0, 0x0C, 0, 192, 168, 1, 201}), 2, true},
        FramingCase{"largest chunk", ChunkOf(1016), 1, true},
        FramingCase{"class 3", Bytes({0x03, 0, 0, 0, 0, 0, 0x08, 0}), 0, false},
        FramingCase{"len below a header", Bytes({0x01, 0, 0x2A, 0, 0, 0, 0x07, 0}), 0, false},
        FramingCase{"len zero", Bytes({0x01, 0, 0x2A, 0, 0, 0, 0, 0}), 0, false},
        FramingCase{"len above the largest message", Bytes({0x01, 0, 0x2B, 0, 0, 0, 0x01, 0x04}), 0, false},
        FramingCase{"good message, then nonsense",
                    Concat({Bytes({0x01, 0, 0x2A, 0, 0, 0, 0x08, 0}), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}),
                    1, false},
        FramingCase{"ascii text", Bytes({'G', 'E', 'T', ' ', '/', ' ', 'H', 'T'}), 0, false}),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return "case" + std::to_string(info.index); });

TEST(ControlFramer, HandsOnHeaderAndPayload)
{
    ControlFramer framer;
    std::vector<ReceivedMessage> out;
    // 0x6C is code 108, and a length of 8 means the message has no payload.
    ASSERT_TRUE(framer.feed(std::vector<uint8_t>{0x01, 0, 0x6C, 0, 0x01, 0, 0x08, 0}, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].header, (lv::ControlHeader{1, 108, 1, 8}));
    EXPECT_TRUE(out[0].payload.empty());

    out.clear();
    // The length 0x0E asks for 14 bytes. With 11 present, pending() counts all 11, header
    // included, and the 3 bytes that follow complete a 6-byte payload.
    ASSERT_TRUE(framer.feed(std::vector<uint8_t>{0x02, 0, 0x05, 0, 0, 0, 0x0E, 0, 0x78, 0x56, 0x34}, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(framer.pending(), 11u);
    ASSERT_TRUE(framer.feed(std::vector<uint8_t>{0x12, 0, 0}, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].payload, (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0, 0}));
    EXPECT_EQ(framer.pending(), 0u);
}

TEST(ControlFramer, StaysDroppedAfterNonsense)
{
    ControlFramer framer;
    std::vector<ReceivedMessage> out;
    // Once a stream is refused, even a well-formed message that follows is refused and nothing is
    // handed on.
    EXPECT_FALSE(framer.feed(std::vector<uint8_t>{9, 9, 9, 9, 9, 9, 9, 9}, out));
    EXPECT_FALSE(framer.feed(std::vector<uint8_t>{0x01, 0, 0x2A, 0, 0, 0, 0x08, 0}, out));
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace camsim
