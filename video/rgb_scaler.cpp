#include "video/rgb_scaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "video/pixel_formats.h"

namespace lv {

RgbScaler::~RgbScaler()
{
    sws_freeContext(m_pScaler);
}

bool RgbScaler::Scale(const VideoPicture& picture, int width, int height, int rgbFormat, uint8_t* target, int stride,
                      int flags)
{
    const AVFrame* source = picture.frame();
    if (!source || !target || width <= 0 || height <= 0)
        return false;
    const bool fullRange = picture.fullRange();
    if (!m_pScaler || m_nSrcWidth != source->width || m_nSrcHeight != source->height ||
        m_nSrcFormat != source->format || m_bFullRange != fullRange || m_nWidth != width || m_nHeight != height ||
        m_nFormat != rgbFormat || m_nFlags != flags) {
        sws_freeContext(m_pScaler);
        // The "J" formats are their plain twins with full range said separately; libswscale
        // complains about them otherwise.
        m_pScaler = sws_getContext(source->width, source->height,
                                   SameLayoutWithoutRangeChange(static_cast<AVPixelFormat>(source->format)), width,
                                   height, static_cast<AVPixelFormat>(rgbFormat), flags, nullptr, nullptr, nullptr);
        m_nSrcWidth = source->width;
        m_nSrcHeight = source->height;
        m_nSrcFormat = source->format;
        m_bFullRange = fullRange;
        m_nWidth = width;
        m_nHeight = height;
        m_nFormat = rgbFormat;
        m_nFlags = flags;
        if (!m_pScaler)
            return false;
        const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(m_pScaler, bt601, fullRange ? 1 : 0, bt601, 1, 0, 1 << 16, 1 << 16);
    }
    uint8_t* const targets[4] = {target, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    return sws_scale(m_pScaler, source->data, source->linesize, 0, source->height, targets, strides) == height;
}

}  // namespace lv
