// The firmware image file's sizes as the transfer checks them before sending anything, and the
// head's progress reply as the watcher reads it: both are outside input.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "control/firmware_file.h"
#include "control/replies.h"

namespace lv {
namespace {

// Packs each size into four bytes as PutU32 writes them, one after another, to form a file's
// leading size fields.
std::vector<uint8_t> Sizes(std::vector<uint32_t> sizes)
{
    std::vector<uint8_t> out(sizes.size() * 4);
    for (size_t i = 0; i < sizes.size(); ++i)
        PutU32(out.data() + 4 * i, sizes[i]);
    return out;
}

// head holds only the file's leading bytes, while length is the whole file's length, so a file can
// be described without its image data.
struct FileCase {
    const char* name;
    std::vector<uint8_t> head;   // the file's first bytes
    uint64_t length;
    FirmwareFileCheck check;
    uint32_t size1;
    uint32_t size2;
};

TEST(FirmwareFile, SizesAreCheckedAgainstTheLength)
{
    constexpr uint32_t kMax = static_cast<uint32_t>(kFirmwareMaxImage);
    // A valid file is 8 + size1 + size2 bytes, or 12 + all three sizes. In the second case above,
    // the 7 is image data. The last wrap case would also pass in 32 bits: 12 + 0xFFFFFFFF +
    // 0xFFFFFFFF + 14 leaves 24.
    const FileCase cases[] = {
        {"two empty images", Sizes({0, 0}), 8, FirmwareFileCheck::kTwoImages, 0, 0},
        {"two images", Sizes({1016, 1017, 7}), 8 + 1016 + 1017, FirmwareFileCheck::kTwoImages, 1016, 1017},
        {"one byte short", Sizes({1016, 1017, 7}), 8 + 1016 + 1016, FirmwareFileCheck::kDamaged, 1016, 1017},
        {"one byte over", Sizes({1016, 1017, 7}), 8 + 1016 + 1018, FirmwareFileCheck::kDamaged, 1016, 1017},
        {"three sizes", Sizes({100, 200, 300}), 12 + 600, FirmwareFileCheck::kThreeSizes, 100, 200},
        {"three sizes, wrong length", Sizes({100, 200, 300}), 12 + 601, FirmwareFileCheck::kDamaged, 100, 200},
        // 8 + 0xFFFFFFFF + 9 is 16 in 32 bits: a file of 16 bytes would pass a wrapping sum.
        {"sizes that only add up when they wrap", Sizes({0xFFFFFFFFu, 9}), 16, FirmwareFileCheck::kDamaged,
         0xFFFFFFFFu, 9},
        {"three sizes that only add up when they wrap", Sizes({0xFFFFFFFFu, 0xFFFFFFFFu, 14}), 24,
         FirmwareFileCheck::kDamaged, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"shorter than two sizes", {1, 0, 0, 0, 2, 0}, 6, FirmwareFileCheck::kDamaged, 0, 0},
        {"empty", {}, 0, FirmwareFileCheck::kDamaged, 0, 0},
        {"longest numbered image", Sizes({kMax, 0}), 8ull + kMax, FirmwareFileCheck::kTwoImages, kMax, 0},
        {"one byte more than can be numbered", Sizes({0, kMax + 1}), 8ull + kMax + 1, FirmwareFileCheck::kTooLarge, 0,
         kMax + 1},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FirmwareLayout layout = CheckFirmwareFile(c.head, c.length);
        EXPECT_EQ(layout.check, c.check);
        // With fewer than eight head bytes there are no two sizes to report, so sizes are compared
        // only for the other cases.
        if (c.check != FirmwareFileCheck::kDamaged || c.head.size() >= 8) {
            EXPECT_EQ(layout.size1, c.size1);
            EXPECT_EQ(layout.size2, c.size2);
        }
    }
}

TEST(FirmwareFile, ChunksAreOf1016BytesButTheLast)
{
    // Each pair is an image size and its chunk count, a rounding-up division by 1016: 1017 bytes
    // need 2 chunks and an empty image none.
    const std::pair<uint64_t, uint64_t> cases[] = {{0, 0}, {1, 1}, {1016, 1}, {1017, 2}, {2032, 2}, {2033, 3}};
    for (const auto& [size, chunks] : cases)
        EXPECT_EQ(FirmwareChunkCount(size), chunks) << size;
    // The last chunk of the longest image is numbered 65534; 65535 marks the closing message.
    EXPECT_EQ(FirmwareChunkCount(kFirmwareMaxImage), 65535u);
}

std::vector<uint8_t> ProgressReply(float percent)
{
    // An eight-byte header, then the float's bit pattern at bytes 8 to 11.
    std::vector<uint8_t> reply = {0, 0, 104, 0, 0, 0, 12, 0, 0, 0, 0, 0};
    PutU32(reply.data() + 8, std::bit_cast<uint32_t>(percent));
    return reply;
}

TEST(HeadUpgradeProgress, PercentageIsCutTowardZero)
{
    // Values from 0 up to below 101 are accepted and truncated, so 100.99 still shows 100 and -0.0
    // counts as 0.
    const std::pair<float, int> cases[] = {
        {0.0f, 0}, {-0.0f, 0}, {12.7f, 12}, {99.9f, 99}, {100.0f, 100}, {100.5f, 100}, {100.99f, 100},
    };
    for (const auto& [percent, shown] : cases)
        EXPECT_EQ(HeadUpgradePercent(ProgressReply(percent)), shown) << percent;
}

TEST(HeadUpgradeProgress, WhatIsNoPercentageIsNothing)
{
    // -0.5 is refused even though truncating it would give 0.
    const float cases[] = {-0.5f, -3.7f, 101.0f, 150.0f, 1e12f, -1e12f, std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (float percent : cases)
        EXPECT_EQ(HeadUpgradePercent(ProgressReply(percent)), std::nullopt) << percent;
}

TEST(HeadUpgradeProgress, TheHeaderIsNotRead)
{
    std::vector<uint8_t> reply = ProgressReply(42.0f);
    // Whatever fills the eight header bytes, the percentage bytes still hold 42 and must read 42.
    for (uint8_t fill : {0x00, 0xff, 0x65}) {
        std::fill(reply.begin(), reply.begin() + 8, fill);
        EXPECT_EQ(HeadUpgradePercent(reply), 42) << int{fill};
    }
}

TEST(HeadUpgradeProgress, MissingBytesReadAsZeros)
{
    std::vector<uint8_t> reply = ProgressReply(50.0f);   // 0x42480000
    EXPECT_EQ(HeadUpgradePercent(reply), 50);
    // 0x42480000 is stored as 00 00 48 42, so without byte 11 the bits are 0x00480000. That is a
    // tiny positive float, which truncates to 0 instead of being refused.
    reply.resize(11);   // the top byte missing: a tiny number
    EXPECT_EQ(HeadUpgradePercent(reply), 0);
    // With no percentage bytes at all, or an empty reply, the value reads as 0.0 and shows 0, not
    // nothing.
    reply.resize(3);
    EXPECT_EQ(HeadUpgradePercent(reply), 0);
    EXPECT_EQ(HeadUpgradePercent({}), 0);
}

}  // namespace
}  // namespace lv
