#include "ops/picture_brightness.h"

#include <algorithm>

namespace lv {

namespace {
// One Y0 U Y1 V group every 128 bytes: every 64th pixel in raster order.
constexpr uint64_t kSampleStride = 128;
constexpr uint64_t kVOffset = 3;
}  // namespace

int32_t MeasureBrightness(std::span<const uint8_t> picture, int width, int height, BrightnessMode mode)
{
    if (width <= 0 || height <= 0)
        return 0;
    const uint64_t pictureBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 2;
    const uint64_t end = std::min<uint64_t>(pictureBytes, picture.size());
    // A red sample reads V three bytes on; a picture cut short loses its last group rather
    // than reading past the buffer.
    const uint64_t needed = mode == BrightnessMode::kRed ? kVOffset : 0;
    int64_t sum = 0;
    int64_t count = 0;
    for (uint64_t offset = 0; offset < end && offset + needed < picture.size(); offset += kSampleStride) {
        const int y = picture[offset];
        if (mode == BrightnessMode::kRed) {
            const int v = picture[offset + kVOffset];
            sum += static_cast<int32_t>(y + 1.402 * (v - 128));
        } else {
            sum += y;
        }
        ++count;
    }
    // Integer division truncates toward zero, also for a negative red sum.
    return count == 0 ? 0 : static_cast<int32_t>(sum / count);
}

}  // namespace lv
