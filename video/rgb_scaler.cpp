/*
 * Converts decoded pictures to packed RGB through one cached libswscale context, which is rebuilt
 * only when the source size, format or range, or the target size, format or flags, change.
 */
#include "video/rgb_scaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "video/pixel_formats.h"

namespace lv {

RgbScaler::~RgbScaler()
{
    sws_freeContext(m_scaler);
}

bool RgbScaler::Scale(const VideoPicture& picture, int width, int height, int rgbFormat, uint8_t* target, int stride,
                      int flags)
{
    const AVFrame* source = picture.frame();
    if (!source || !target || width <= 0 || height <= 0)
        return false;
    const bool fullRange = picture.fullRange();
    if (!m_scaler || m_srcWidth != source->width || m_srcHeight != source->height ||
        m_srcFormat != source->format || m_fullRange != fullRange || m_width != width || m_height != height ||
        m_format != rgbFormat || m_flags != flags) {
        sws_freeContext(m_scaler);
        // The "J" formats are their plain twins with full range said separately; libswscale
        // complains about them otherwise.
        m_scaler = sws_getContext(source->width, source->height,
                                   SameLayoutWithoutRangeChange(static_cast<AVPixelFormat>(source->format)), width,
                                   height, static_cast<AVPixelFormat>(rgbFormat), flags, nullptr, nullptr, nullptr);
        // The key is stored even when creation fails; m_scaler then stays null, so the next call
        // tries again.
        m_srcWidth = source->width;
        m_srcHeight = source->height;
        m_srcFormat = source->format;
        m_fullRange = fullRange;
        m_width = width;
        m_height = height;
        m_format = rgbFormat;
        m_flags = flags;
        if (!m_scaler)
            return false;
        const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
        // The source range follows the picture and the RGB output is full range; brightness is 0,
        // and contrast and saturation are 1 << 16, which is 1.0 in 16.16 fixed point.
        sws_setColorspaceDetails(m_scaler, bt601, fullRange ? 1 : 0, bt601, 1, 0, 1 << 16, 1 << 16);
    }
    // Packed RGB has a single plane, so only the first pointer and stride are used.
    uint8_t* const targets[4] = {target, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    // sws_scale returns the number of rows it wrote; fewer than the target height counts as
    // failure.
    return sws_scale(m_scaler, source->data, source->linesize, 0, source->height, targets, strides) == height;
}

}  // namespace lv
