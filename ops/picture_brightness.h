#pragma once
// The brightness the factory auto-setup reads off a decoded picture: the mean of every 64th
// pixel, as red (the IR-cut filter test) or as luma (the light test). Pure: it looks only at the
// bytes it is given.

#include <cstdint>
#include <span>

namespace lv {

enum class BrightnessMode {
    kRed,    // Y + 1.402 x (V - 128), truncated toward zero, not clamped
    kLuma,   // Y
};

// `picture` is packed YUYV (Y0 U Y1 V), `width` x 2 bytes per row. Samples the groups at byte
// offsets 0, 128, 256, ... below width x height x 2 that lie inside `picture` (a red sample
// needs its V byte too) and returns their mean, truncated toward zero; 0 when there is none.
int32_t MeasureBrightness(std::span<const uint8_t> picture, int width, int height, BrightnessMode mode);

}  // namespace lv
