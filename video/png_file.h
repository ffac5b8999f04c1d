#pragma once
// Saves a decoded picture as a PNG file: the packed YUYV 4:2:2 picture converted to RGB
// (BT.601, limited range, as the cameras' encoders produce it) and compressed with FFmpeg's PNG
// encoder.

#include <cstdint>
#include <string>

namespace lv {

// Writes width x height pixels of `yuyv` (width * 2 bytes per row) to `path`. Returns an empty
// text on success, else what went wrong.
std::string WritePngFromYuyv(const std::string& path, const uint8_t* yuyv, int width, int height);

}  // namespace lv
