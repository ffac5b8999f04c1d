/*
 * Checks the control message builders byte for byte against the bytes expected on the wire, along
 * with header encoding and decoding, firmware chunk framing and the running firmware checksum. The
 * cases show the 8-byte header as four little-endian 16-bit fields, the last holding the whole
 * message length including the header. A header plus one 32-bit value, for example, has length
 * 0x0C.
 */
#include "control/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv {
namespace {

using Bytes = std::vector<uint8_t>;

// Only the first size bytes of the message's buffer belong to the message.
Bytes ToBytes(const ControlMessage& m) { return Bytes(m.bytes.begin(), m.bytes.begin() + m.size); }

struct WireCase {
    const char* name;
    ControlMessage message;
    Bytes expected;
};

std::array<uint8_t, kYTDataSize> AddPresetBody()
{
    std::array<uint8_t, kYTDataSize> body{};
    body[0] = 6;    // ID 7 - 1
    body[1] = 0;    // group 1
    body[2] = 15;   // seconds
    const std::string name = "gate";
    std::copy(name.begin(), name.end(), body.begin() + 3);
    return body;
}

std::vector<WireCase> Cases()
{
    Bytes addPreset = {0x00, 0x00, 0x13, 0x00, 0x00, 0x00, 0x26, 0x00, 6, 0, 15, 'g', 'a', 't', 'e'};
    // The message is 38 bytes, matching 0x26 in its length field, and every byte after "gate" is
    // zero.
    addPreset.resize(38, 0);
    return {
        {"reboot_is_bare", BuildBare(1, 42), {0x01, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"awb_param_in_header", BuildBare(1, 108, 1), {0x01, 0x00, 0x6C, 0x00, 0x01, 0x00, 0x08, 0x00}},
        {"ir_cut_1", BuildValue(1, 84, 1),
         {0x01, 0x00, 0x54, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"negative_value", BuildValue(1, 46, -2),
         {0x01, 0x00, 0x2E, 0x00, 0x00, 0x00, 0x0C, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"set_ip", BuildSetIP({192, 168, 1, 201}),
         {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0xC0, 0xA8, 0x01, 0xC9}},
        {"set_mac_reversed", BuildSetMAC({0x00, 0x00, 0x12, 0x34, 0x56, 0x78}),
         {0x02, 0x00, 0x05, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00}},
        {"format_P", BuildVideoFormat(0),
         {0x01, 0x00, 0x22, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x03, 0x00, 0x00, 0x00}},
        {"format_N", BuildVideoFormat(1),
         {0x01, 0x00, 0x22, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"head_up", BuildBare(0, 0), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"add_preset", BuildYTData(19, AddPresetBody()), addPreset},
        {"firmware_close", BuildFirmwareClose(1, 43, 0x44434286),
         {0x01, 0x00, 0x2B, 0x00, 0xFF, 0xFF, 0x0C, 0x00, 0x86, 0x42, 0x43, 0x44}},
    };
}

TEST(ControlProtocolTest, MessagesHaveTheCamerasBytes)
{
    for (const WireCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToBytes(c.message), c.expected);
    }
}

TEST(ControlProtocolTest, HeaderRoundTripsAndShortInputIsRefused)
{
    uint8_t buf[8];
    EncodeControlHeader(buf, {1, 74, 0xFFFF, 32});
    auto h = DecodeControlHeader(buf);
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, (ControlHeader{1, 74, 0xFFFF, 32}));
    // Seven bytes are one short of a header, so decoding refuses them.
    EXPECT_FALSE(DecodeControlHeader(std::span<const uint8_t>(buf, 7)));
}

TEST(ControlProtocolTest, FirmwareChunkCarriesSequenceAndLength)
{
    Bytes data(1016, 0xAB);
    ControlMessage m = BuildFirmwareChunk(0, 102, 7, data);
    // 1016 data bytes plus the 8-byte header give 1024; the sequence number 7 is the third header
    // field.
    EXPECT_EQ(m.size, 1024u);
    EXPECT_EQ(*DecodeControlHeader(m.view()), (ControlHeader{0, 102, 7, 1024}));
    Bytes one = {0x5A};
    m = BuildFirmwareChunk(1, 45, 1, one);
    // A one-byte chunk has length 9, with the sequence number 1 in the third field.
    EXPECT_EQ(ToBytes(m), (Bytes{0x01, 0x00, 0x2D, 0x00, 0x01, 0x00, 0x09, 0x00, 0x5A}));
}

struct ChecksumCase {
    std::string data;
    uint32_t sum;
};

TEST(ControlProtocolTest, ChecksumSumsLittleEndianWordsWithZeroPaddedTail)
{
    const ChecksumCase cases[] = {
        {"", 0},
        {"ABCDE", 0x44434286},   // 0x44434241 + 0x00000045
        {"A", 0x41},
        {"ABCD", 0x44434241},
        {std::string(8, '\xFF'), 0xFFFFFFFE},   // wraps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.size());
        std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size());
        EXPECT_EQ(AddChunkToChecksum(0, bytes), c.sum);
    }
}

TEST(ControlProtocolTest, ChecksumPadsEachChunkSeparately)
{
    // A 1017-byte image goes out as 1016 + 1: the tail of each chunk is padded on its own.
    Bytes image(1017);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7);
    uint32_t sum = AddChunkToChecksum(0, std::span(image).first(1016));
    sum = AddChunkToChecksum(sum, std::span(image).subspan(1016));
    uint32_t expected = 0;
    for (size_t i = 0; i < 1016; i += 4)
        expected += image[i] | image[i + 1] << 8 | image[i + 2] << 16 | uint32_t(image[i + 3]) << 24;
    // The final lone byte counts as a word with three zero bytes of its own, not joined to the
    // bytes of the previous chunk.
    expected += image[1016];
    EXPECT_EQ(sum, expected);
}

}  // namespace
}  // namespace lv
