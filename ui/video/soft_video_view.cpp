#include "ui/video/soft_video_view.h"

#include <QPainter>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cmath>

namespace lv {

SoftVideoView::SoftVideoView(CVideoRender& renderer, QWidget* parent)
    : QWidget(parent), m_renderer(renderer), m_waker(this)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

SoftVideoView::~SoftVideoView()
{
    m_renderer.Detach(this);
}

void SoftVideoView::pictureReady() { m_waker.wake(); }

void SoftVideoView::surfacesReleased() { m_waker.wake(); }

bool SoftVideoView::Convert(const VideoPicture& picture, QSize pixels)
{
    if (m_image.size() != pixels)
        m_image = QImage(pixels, QImage::Format_RGB32);
    // AV_PIX_FMT_RGB32 is 0xAARRGGBB in native byte order, the layout of QImage::Format_RGB32.
    // SWS_BILINEAR rather than SWS_FAST_BILINEAR: the fast scaler's sampling grid is not centred,
    // which moves fine detail by up to half a source pixel and smears a one-pixel pattern.
    return m_scaler.Scale(picture, pixels.width(), pixels.height(), AV_PIX_FMT_RGB32, m_image.bits(),
                          static_cast<int>(m_image.bytesPerLine()), SWS_BILINEAR);
}

void SoftVideoView::paintEvent(QPaintEvent*)
{
    const ShownPicture shown = m_renderer.TakePicture();
    const VideoPicture& picture = shown.picture;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::lround(width() * ratio)),
                       static_cast<int>(std::lround(height() * ratio)));
    // The same picture handed over again (a frame that brought none) needs no new conversion.
    const bool newPicture = picture && picture.serial() != m_imageSerial;
    if (!picture || pixels.isEmpty()) {
        m_imageValid = false;
        m_imageSerial = 0;
    } else if (newPicture || !m_imageValid || m_image.size() != pixels) {
        m_imageValid = Convert(picture, pixels);
        m_imageSerial = m_imageValid ? picture.serial() : 0;
    }

    QPainter painter(this);
    if (!m_imageValid) {
        // White, like the video window's background when nothing is shown.
        painter.fillRect(rect(), Qt::white);
        return;
    }
    m_image.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(0, 0), m_image);
    if (newPicture)
        NoteShown(picture);
}

}  // namespace lv
