#include "video/picture_converter.h"

#include <cstdint>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "base/trace.h"
#include "video/pixel_formats.h"

namespace lv {

namespace {
// swscale's SIMD converters store whole blocks of 8 to 32 pixels, so a row whose width is no
// multiple of the block runs up to a few dozen bytes past its end; only behind the last row does
// that leave the picture. Measured at most 28 bytes; allow more for wider vector units.
constexpr size_t kScalerTailSlack = 256;
constexpr int kScalerBlockPixels = 64;
}  // namespace

PictureConverter::~PictureConverter()
{
    sws_freeContext(m_scaler);
}

int PictureConverter::Convert(const AVFrame& source, int legacyFormat, int width, int height, uint8_t* output,
                              size_t capacity)
{
    const uint64_t lineSize = static_cast<uint64_t>(width) * static_cast<uint64_t>(BytesPerPixel(legacyFormat));
    if (width <= 0 || height <= 0 || lineSize * static_cast<uint64_t>(height) > capacity || lineSize > INT32_MAX) {
        if (!m_dropTraced)
            Trace("picture %dx%d does not fit the buffer\n", width, height);
        m_dropTraced = true;
        return -1;
    }
    m_dropTraced = false;
    if (!PrepareScaler(source, legacyFormat, width, height))
        return -1;

    // Straight into the caller's buffer, unless the scaler's overrun behind the last row could
    // leave it; then through a staging picture (made once per size) and an exact copy.
    const size_t pictureBytes = static_cast<size_t>(lineSize) * static_cast<size_t>(height);
    const bool direct = width % kScalerBlockPixels == 0 || capacity - pictureBytes >= kScalerTailSlack;
    if (!direct && m_stagingBytes < pictureBytes + kScalerTailSlack) {
        // Not cleared: the scaler writes every byte that is copied out.
        m_Staging = std::make_unique_for_overwrite<uint8_t[]>(pictureBytes + kScalerTailSlack);
        m_stagingBytes = pictureBytes + kScalerTailSlack;
    }
    uint8_t* dst[4] = {direct ? output : m_Staging.get(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {static_cast<int>(lineSize), 0, 0, 0};
    sws_scale(m_scaler, source.data, source.linesize, 0, source.height, dst, dstStride);
    if (!direct)
        std::memcpy(output, m_Staging.get(), pictureBytes);
    return static_cast<int>(lineSize);
}

bool PictureConverter::PrepareScaler(const AVFrame& source, int legacyFormat, int width, int height)
{
    // Same geometry and formats as last time: the scaler made then serves, or, when it could not
    // be made, still cannot (and its trace line has been written already).
    if (m_outputFormat == legacyFormat && m_srcWidth == source.width && m_srcHeight == source.height &&
        m_srcFormat == source.format && m_dstWidth == width && m_dstHeight == height)
        return m_scaler != nullptr;

    sws_freeContext(m_scaler);
    m_outputFormat = legacyFormat;
    m_srcWidth = source.width;
    m_srcHeight = source.height;
    m_srcFormat = source.format;
    m_dstWidth = width;
    m_dstHeight = height;
    // Fast bilinear although the sizes are normally equal: the conversion is then a plain colour
    // format change, about ten times quicker than the bicubic default at 1080p.
    m_scaler = sws_getContext(source.width, source.height,
                               SameLayoutWithoutRangeChange(static_cast<AVPixelFormat>(source.format)), width, height,
                               OutputFormatFor(legacyFormat).pixFmt, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_scaler) {
        Trace("scaler error %dx%d\n", source.width, source.height);
        return false;
    }
    return true;
}

}  // namespace lv
