#include "scene_osd.h"

#include <algorithm>
#include <array>

namespace camsim {
namespace {

// Segments a-g, each in units of the segment thickness t within a 5t x 9t digit cell.
struct Segment {
    int x0, y0, x1, y1;
};
constexpr std::array<Segment, 7> kSegments{{
    {0, 0, 5, 1},   // a, top
    {4, 0, 5, 5},   // b, upper right
    {4, 4, 5, 9},   // c, lower right
    {0, 8, 5, 9},   // d, bottom
    {0, 4, 1, 9},   // e, lower left
    {0, 0, 1, 5},   // f, upper left
    {0, 4, 5, 5},   // g, middle
}};
// Where each segment is tested when reading, in half units: the middle of its own part.
constexpr std::array<std::array<int, 2>, 7> kSegmentProbe{{{5, 1}, {9, 5}, {9, 13}, {5, 17}, {1, 13}, {1, 5}, {5, 9}}};
// Bit s set: segment s lit, for the digits 0-9.
constexpr std::array<uint8_t, 10> kDigitSegments{0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

constexpr int kCellW = 5, kCellH = 9, kGap = 2, kMargin = 1;
constexpr uint8_t kPlateY = 16, kLitY = 235;

void FillY(const PicturePlanes& out, int x0, int y0, int x1, int y1, uint8_t value)
{
    x0 = std::clamp(x0, 0, out.width);
    x1 = std::clamp(x1, 0, out.width);
    y0 = std::clamp(y0, 0, out.height);
    y1 = std::clamp(y1, 0, out.height);
    for (int row = y0; row < y1; ++row)
        std::fill(out.y + static_cast<ptrdiff_t>(row) * out.yStride + x0, out.y + static_cast<ptrdiff_t>(row) * out.yStride + x1,
                  value);
}

}  // namespace

int CounterWidth(int scale, int digits) { return scale * (2 * kMargin + digits * kCellW + (digits - 1) * kGap); }
int CounterHeight(int scale) { return scale * (2 * kMargin + kCellH); }

void DrawCounter(const PicturePlanes& out, int x, int y, int scale, uint32_t value, int digits)
{
    x &= ~1;
    y &= ~1;
    const int w = CounterWidth(scale, digits), h = CounterHeight(scale);
    FillY(out, x, y, x + w, y + h, kPlateY);
    // A neutral plate: the counter keeps its colour whatever the filter does to the scene.
    for (int row = std::max(0, y / 2); row < std::min(out.height / 2, (y + h + 1) / 2); ++row) {
        const int c0 = std::clamp(x / 2, 0, out.width / 2), c1 = std::clamp((x + w + 1) / 2, 0, out.width / 2);
        std::fill(out.u + static_cast<ptrdiff_t>(row) * out.uStride + c0, out.u + static_cast<ptrdiff_t>(row) * out.uStride + c1, 128);
        std::fill(out.v + static_cast<ptrdiff_t>(row) * out.vStride + c0, out.v + static_cast<ptrdiff_t>(row) * out.vStride + c1, 128);
    }
    for (int i = digits - 1; i >= 0; --i) {
        const int digit = static_cast<int>(value % 10);
        value /= 10;
        const int dx = x + scale * (kMargin + i * (kCellW + kGap));
        const int dy = y + scale * kMargin;
        for (size_t s = 0; s < kSegments.size(); ++s)
            if (kDigitSegments[digit] & (1u << s)) {
                const Segment& g = kSegments[s];
                FillY(out, dx + g.x0 * scale, dy + g.y0 * scale, dx + g.x1 * scale, dy + g.y1 * scale, kLitY);
            }
    }
}

int64_t ReadCounter(const uint8_t* y, int yStride, int width, int height, int x, int scale, int yTop, int digits)
{
    x &= ~1;
    yTop &= ~1;
    int64_t value = 0;
    for (int i = 0; i < digits; ++i) {
        const int dx = x + scale * (kMargin + i * (kCellW + kGap));
        const int dy = yTop + scale * kMargin;
        uint8_t lit = 0;
        for (size_t s = 0; s < kSegmentProbe.size(); ++s) {
            const int px = dx + kSegmentProbe[s][0] * scale / 2;
            const int py = dy + kSegmentProbe[s][1] * scale / 2;
            if (px < 0 || py < 0 || px >= width || py >= height)
                return -1;
            if (y[static_cast<ptrdiff_t>(py) * yStride + px] > (kPlateY + kLitY) / 2)
                lit |= static_cast<uint8_t>(1u << s);
        }
        const auto* found = std::find(kDigitSegments.begin(), kDigitSegments.end(), lit);
        if (found == kDigitSegments.end())
            return -1;
        value = value * 10 + (found - kDigitSegments.begin());
    }
    return value;
}

}  // namespace camsim
