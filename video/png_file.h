#pragma once
// Saves a decoded picture as a PNG file at its own size: converted to RGB (BT.601; limited range
// as the cameras' encoders produce it, full range where the stream says so) and compressed with
// FFmpeg's PNG encoder.

#include <cstdint>
#include <string>

#include "video/video_picture.h"

namespace lv {

// Writes `picture` to `path`. Returns an empty text on success, else what went wrong.
std::string WritePng(const std::string& path, const VideoPicture& picture);

// Writes width x height pixels of `yuyv` (width * 2 bytes per row) to `path`, as above.
std::string WritePngFromYuyv(const std::string& path, const uint8_t* yuyv, int width, int height);

}  // namespace lv
