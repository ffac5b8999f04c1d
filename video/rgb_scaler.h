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
    SwsContext* m_pScaler = nullptr;
    // What m_pScaler was made for.
    int m_nSrcWidth = 0, m_nSrcHeight = 0, m_nSrcFormat = -1;
    bool m_bFullRange = false;
    int m_nWidth = 0, m_nHeight = 0, m_nFormat = -1, m_nFlags = 0;
};

}  // namespace lv
