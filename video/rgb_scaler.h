#pragma once
// Pictures to RGB with libswscale, for the software view (scaled to the widget) and saved
// pictures (at their own size). The picture's own layout is the source, whatever it is, and its
// range is honoured: full range where the stream says so (JPEG range), BT.601 limited range
// otherwise. The scaler is made once per source, size and format, and kept.

#include <cstdint>

#include "video/video_picture.h"

struct SwsContext;

namespace lv {

class RgbScaler {
public:
    RgbScaler() = default;
    ~RgbScaler();
    RgbScaler(const RgbScaler&) = delete;
    RgbScaler& operator=(const RgbScaler&) = delete;

    // Writes `picture` scaled to `width` x `height` in `rgbFormat` (an AVPixelFormat number of a
    // packed RGB format) into `target`, rows `stride` bytes apart. `flags` are libswscale's
    // (SWS_BILINEAR, ...). False when nothing could be written.
    bool Scale(const VideoPicture& picture, int width, int height, int rgbFormat, uint8_t* target, int stride,
               int flags);

private:
    SwsContext* m_scaler = nullptr;
    // What m_scaler was made for.
    int m_srcWidth = 0, m_srcHeight = 0, m_srcFormat = -1;
    bool m_fullRange = false;
    int m_width = 0, m_height = 0, m_format = -1, m_flags = 0;
};

}  // namespace lv
