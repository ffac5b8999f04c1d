/*
 * Checks the PTZ record helpers: decoding the cruise count, presets and cruise entries written and
 * read back at fixed byte offsets, and reads outside the record or the index ranges coming back
 * empty or zero.
 */
#include "control/replies.h"

#include <gtest/gtest.h>

#include <vector>

#include "control/protocol.h"

namespace lv {
namespace {

TEST(PtzRecordTest, CruiseCountIsSignedLow14Bits)
{
    std::vector<uint8_t> record(kPtzRecordSize);
    const struct {
        uint32_t word;
        int count;
    } cases[] = {{3, 3}, {49155, 3}, {16383, -1}, {0xFFFFC002u, 2}, {128, 128}, {0x2000, -8192}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        PutU32(record.data() + kCruiseOffset + 516, c.word);
        EXPECT_EQ(PtzCruiseCount(record, 1), c.count);
    }
}

TEST(PtzRecordTest, WrittenPresetsAndEntriesReadBackAtTheirOffsets)
{
    std::vector<uint8_t> record(kPtzRecordSize);
    PtzSetPresetName(record, 1, 4, "gate");
    const CruiseEntry entries[] = {{0, 5}, {4, 10}, {1, 5}};
    PtzSetCruise(record, 1, 3, entries);
    EXPECT_EQ(PtzPresetName(record, 1, 4), "gate");
    // Preset 4 of group 1 sits in slot 128 + 4 of 28-byte slots starting at 44, with the name 2
    // bytes into its slot.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record.data()) + 44 + (128 + 4) * 28 + 2), "gate");
    EXPECT_EQ(PtzCruiseCount(record, 1), 3);
    EXPECT_EQ(PtzCruiseEntry(record, 1, 1).presetIndex, 4);
    EXPECT_EQ(PtzCruiseEntry(record, 1, 1).interval, 10);
    // Entry 1's preset index is at 14380 + 516, past the 4-byte count and the 4-byte entry 0.
    EXPECT_EQ(GetU16(record.data() + 14380 + 516 + 4 + 4), 4);
}

TEST(PtzRecordTest, OutOfRangeAndShortRecordsReadAsEmpty)
{
    std::vector<uint8_t> record(100, 0xFF);
    EXPECT_EQ(PtzCruiseCount(record, 0), 0);
    EXPECT_EQ(PtzPresetName(record, 0, 127), "");
    std::vector<uint8_t> full(kPtzRecordSize, 'x');
    EXPECT_EQ(PtzPresetName(full, 4, 0), "");
    EXPECT_EQ(PtzPresetName(full, 0, 128), "");
    // A slot full of 'x' with no terminator yields at most 26 bytes of name.
    EXPECT_EQ(PtzPresetName(full, 3, 127).size(), 26u);   // no terminator: 26 bytes at most
    EXPECT_EQ(PtzCruiseEntry(full, 0, 128).interval, 0);
}

}  // namespace
}  // namespace lv
