#pragma once
// Output pixel formats of the video decoder. Callers name them by the numbers of the FFmpeg 0.10
// pixel-format list (1 = YUYV422, 2/3 = RGB24/BGR24, 27..30 = ARGB/RGBA/ABGR/BGRA), which later
// FFmpeg releases renumbered; this maps them onto the installed library's enum.

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace lv {

inline constexpr int kLegacyYuyv422 = 1;
inline constexpr int kLegacyRgb24 = 2;
inline constexpr int kLegacyBgr24 = 3;
inline constexpr int kLegacyUyvy422 = 17;
inline constexpr int kLegacyArgb = 27;
inline constexpr int kLegacyRgba = 28;
inline constexpr int kLegacyAbgr = 29;
inline constexpr int kLegacyBgra = 30;

struct OutputFormat {
    AVPixelFormat pixFmt = AV_PIX_FMT_YUYV422;
    int bytesPerPixel = 2;
};

// Bytes per output pixel by legacy number: 3 for 2 and 3, 4 for 27 to 30, 2 for any other.
int BytesPerPixel(int legacyFormat);

// The packed single-plane format for a legacy number. A number that names no packed format of
// the table (planar, palette, unknown) converts as YUYV 4:2:2, which has the 2 bytes per pixel
// that the table gives such numbers: the caller hands over one plane only, so a planar
// destination would leave the scaler writing through missing plane pointers.
OutputFormat OutputFormatFor(int legacyFormat);

// Full-range ("J") YUV layouts as their limited-range twins. The camera's samples then reach the
// picture unchanged, as with the old library that treated every decoded picture as plain
// YUV 4:2:0; brightness thresholds of the factory checks were tuned on those raw values.
AVPixelFormat SameLayoutWithoutRangeChange(AVPixelFormat format);

}  // namespace lv
