#pragma once
// The frame counter of the picture: seven-segment digits, white on a black plate, drawn after the
// scene so that neither the filter nor the lights change it.

#include <cstdint>

#include "scene_picture.h"

namespace camsim {

// Draws `value` with `digits` digits (leading zeros) at (x, y), each segment `scale` pixels
// thick; coordinates are made even and the plate is clipped to the picture.
void DrawCounter(const PicturePlanes& out, int x, int y, int scale, uint32_t value, int digits);

// Width and height in pixels of a counter of `digits` digits at `scale`.
int CounterWidth(int scale, int digits);
int CounterHeight(int scale);

// Reads back the digits DrawCounter drew, from the Y plane alone (bright segment centres);
// -1 when a digit cannot be recognised. Tests use it to tell frames apart after decoding.
int64_t ReadCounter(const uint8_t* y, int yStride, int width, int height, int x, int scale, int yTop, int digits);

}  // namespace camsim
