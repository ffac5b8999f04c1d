// The brightness measure of the factory auto-setup on small pictures whose means are worked out
// by hand: every 64th pixel, red from Y and V without clamping, means truncated toward zero.
#include "ops/picture_brightness.h"

#include <gtest/gtest.h>

#include <vector>

namespace lv {
namespace {

// A YUYV picture of `bytes` bytes, every byte `fill`, with the given (offset, Y, V) groups set.
struct Group {
    size_t offset;
    uint8_t y;
    uint8_t v;
};
std::vector<uint8_t> Picture(size_t bytes, uint8_t fill, std::initializer_list<Group> groups)
{
    std::vector<uint8_t> p(bytes, fill);
    for (const Group& g : groups) {
        p.at(g.offset) = g.y;
        if (g.offset + 3 < p.size())
            p[g.offset + 3] = g.v;
    }
    return p;
}

TEST(MeasureBrightness, HandComputedMeans)
{
    const struct {
        const char* name;
        std::vector<uint8_t> picture;
        int width, height;
        int32_t red, luma;
    } cases[] = {
        // 64 x 1: one sample. 100 + 1.402 x 100 = 240.2.
        {"one sample", Picture(128, 7, {{0, 100, 228}}), 64, 1, 240, 100},
        // 100 + 1.402 x 1 = 101.402.
        {"fraction dropped", Picture(128, 7, {{0, 100, 129}}), 64, 1, 101, 100},
        // 255 + 1.402 x 127 = 433.054: no clamping at 255.
        {"above 255", Picture(128, 0, {{0, 255, 255}}), 64, 1, 433, 255},
        // 10 - 1.402 x 128 = -169.456 -> -169, and 50: the sum -119 over 2 is -59.5 -> -59
        // (toward zero, not -60).
        {"negative red", Picture(256, 7, {{0, 10, 0}, {128, 50, 128}}), 128, 1, -59, 30},
        // Only the groups at 0, 128, 256, ... count: everything between is 255.
        {"between samples ignored", Picture(1280, 255, {{0, 0, 128}, {128, 0, 128}, {256, 0, 128}, {384, 0, 128},
                                                       {512, 0, 128}, {640, 0, 128}, {768, 0, 128}, {896, 0, 128},
                                                       {1024, 0, 128}, {1152, 0, 128}}),
         320, 2, 0, 0},
        // 65 x 3: 390 bytes, groups at 0, 128, 256, 384: (10 + 20 + 30 + 41) / 4 = 25.25.
        {"odd width", Picture(390, 128, {{0, 10, 128}, {128, 20, 128}, {256, 30, 128}, {384, 41, 128}}), 65, 3, 25, 25},
        // 65 x 1: 130 bytes; the group at 128 has no V inside the picture: red takes only the
        // first, luma both ((10 + 21) / 2 = 15).
        {"last group cut short", Picture(130, 128, {{0, 10, 128}, {128, 21, 0}}), 65, 1, 10, 15},
        // A buffer larger than the picture (the snapshot's): the V of that group is read from it.
        {"snapshot buffer", Picture(4096, 128, {{0, 10, 128}, {128, 21, 138}}), 65, 1, (10 + 35) / 2, 15},
        // The picture claims more than the bytes there are: only the bytes given are read.
        {"short buffer", Picture(256, 128, {{0, 40, 128}, {128, 60, 128}}), 1920, 1080, 50, 50},
        {"width 0", Picture(256, 99, {}), 0, 1080, 0, 0},
        {"height 0", Picture(256, 99, {}), 1920, 0, 0, 0},
        {"negative size", Picture(256, 99, {}), -64, -1, 0, 0},
        {"no bytes", {}, 64, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeasureBrightness(c.picture, c.width, c.height, BrightnessMode::kRed), c.red);
        EXPECT_EQ(MeasureBrightness(c.picture, c.width, c.height, BrightnessMode::kLuma), c.luma);
    }
}

TEST(MeasureBrightness, AFullHdPictureSamplesEveryGroupOf128Bytes)
{
    // 1920 x 1080: 32,400 samples. Y of the k-th sample is k % 200 and V is 128: 162 whole
    // cycles of 0..199, whose mean 99.5 is truncated to 99.
    const size_t bytes = size_t{1920} * 1080 * 2;
    std::vector<uint8_t> picture(bytes, 128);
    int64_t sum = 0;
    int64_t count = 0;
    for (size_t offset = 0, k = 0; offset < bytes; offset += 128, ++k) {
        picture[offset] = static_cast<uint8_t>(k % 200);
        sum += static_cast<int64_t>(k % 200);
        ++count;
    }
    ASSERT_EQ(count, 32400);
    EXPECT_EQ(sum / count, 99);
    EXPECT_EQ(MeasureBrightness(picture, 1920, 1080, BrightnessMode::kLuma), 99);
    EXPECT_EQ(MeasureBrightness(picture, 1920, 1080, BrightnessMode::kRed), 99);
}

}  // namespace
}  // namespace lv
