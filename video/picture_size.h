#pragma once
// The largest picture the client handles: the stream's picture buffers, the decoder's output
// and the renderer's surfaces are all sized for 1920 x 1080 packed YUYV 4:2:2, two bytes a pixel.

#include <cstddef>

namespace lv {

inline constexpr int kMaxPictureWidth = 1920;
inline constexpr int kMaxPictureHeight = 1080;
inline constexpr size_t kPictureBufferSize = size_t{kMaxPictureWidth} * kMaxPictureHeight * 2;

}  // namespace lv
