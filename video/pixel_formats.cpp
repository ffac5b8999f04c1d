/*
 * Maps the legacy output numbers onto the installed FFmpeg's packed pixel formats and their byte
 * counts, and turns full-range J YUV layouts into limited-range ones for the scaler.
 */
#include "video/pixel_formats.h"

namespace lv {

int BytesPerPixel(int legacyFormat)
{
    return OutputFormatFor(legacyFormat).bytesPerPixel;
}

OutputFormat OutputFormatFor(int legacyFormat)
{
    switch (legacyFormat) {
    case kLegacyRgb24:
        return {AV_PIX_FMT_RGB24, 3};
    case kLegacyBgr24:
        return {AV_PIX_FMT_BGR24, 3};
    case kLegacyArgb:
        return {AV_PIX_FMT_ARGB, 4};
    case kLegacyRgba:
        return {AV_PIX_FMT_RGBA, 4};
    case kLegacyAbgr:
        return {AV_PIX_FMT_ABGR, 4};
    case kLegacyBgra:
        return {AV_PIX_FMT_BGRA, 4};
    case kLegacyUyvy422:
        return {AV_PIX_FMT_UYVY422, 2};
    // Every unlisted number, YUYV422's 1 included, becomes YUYV 4:2:2 at 2 bytes a pixel, so
    // BytesPerPixel and the scaler's output format agree for every number.
    default:
        return {AV_PIX_FMT_YUYV422, 2};
    }
}

AVPixelFormat SameLayoutWithoutRangeChange(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        return AV_PIX_FMT_YUV411P;
    default:
        return format;
    }
}

}  // namespace lv
