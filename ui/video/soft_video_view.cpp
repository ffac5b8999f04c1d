#include "ui/video/soft_video_view.h"

#include <QPainter>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cmath>

namespace lv {

SoftVideoView::SoftVideoView(CD3DRender& renderer, QWidget* parent)
    : QWidget(parent), m_renderer(renderer), m_waker(this)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

SoftVideoView::~SoftVideoView()
{
    m_renderer.Detach(this);
    sws_freeContext(m_pScaler);
}

void SoftVideoView::pictureReady() { m_waker.wake(); }

void SoftVideoView::surfacesReleased() { m_waker.wake(); }

bool SoftVideoView::Convert(const ShownPicture& picture, QSize pixels)
{
    if (m_image.size() != pixels)
        m_image = QImage(pixels, QImage::Format_RGB32);
    // AV_PIX_FMT_RGB32 is 0xAARRGGBB in native byte order, the layout of QImage::Format_RGB32.
    // SWS_BILINEAR rather than SWS_FAST_BILINEAR: the fast scaler's sampling grid is not centred,
    // which moves fine detail by up to half a source pixel and smears a one-pixel pattern.
    m_pScaler = sws_getCachedContext(m_pScaler, picture.width, picture.height, AV_PIX_FMT_YUYV422,
                                     pixels.width(), pixels.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    if (!m_pScaler)
        return false;
    const uint8_t* const source[4] = {picture.data, nullptr, nullptr, nullptr};
    const int sourceStride[4] = {picture.width * 2, 0, 0, 0};
    uint8_t* const target[4] = {m_image.bits(), nullptr, nullptr, nullptr};
    const int targetStride[4] = {static_cast<int>(m_image.bytesPerLine()), 0, 0, 0};
    return sws_scale(m_pScaler, source, sourceStride, 0, picture.height, target, targetStride) ==
           pixels.height();
}

void SoftVideoView::paintEvent(QPaintEvent*)
{
    const ShownPicture picture = m_renderer.TakePicture();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::lround(width() * ratio)),
                       static_cast<int>(std::lround(height() * ratio)));
    if (!picture.data || pixels.isEmpty()) {
        m_bImageValid = false;
    } else if (picture.isNew || !m_bImageValid || m_image.size() != pixels) {
        m_bImageValid = Convert(picture, pixels);
    }

    QPainter painter(this);
    if (!m_bImageValid) {
        // White, like the video window's background when nothing is shown.
        painter.fillRect(rect(), Qt::white);
        return;
    }
    m_image.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(0, 0), m_image);
}

}  // namespace lv
