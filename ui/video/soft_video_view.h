#pragma once
// The video area without OpenGL, or where OpenGL itself runs on the CPU: libswscale converts the
// decoder's picture (its planes as they are, whatever their layout) to RGB at the widget's size
// and QPainter draws it. The conversion runs on the UI thread in paintEvent, only for a new
// picture or a new widget size; repaints in between draw the converted image again.

#include <QImage>
#include <QWidget>

#include "ui/video/paint_waker.h"
#include "ui/video/video_display.h"
#include "video/renderer.h"
#include "video/rgb_scaler.h"

namespace lv {

class SoftVideoView final : public QWidget, public RenderTarget, public VideoDisplay {
    Q_OBJECT
public:
    explicit SoftVideoView(CVideoRender& renderer, QWidget* parent = nullptr);
    ~SoftVideoView() override;

    void pictureReady() override;
    void surfacesReleased() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool Convert(const VideoPicture& picture, QSize pixels);

    CVideoRender& m_renderer;
    PaintWaker m_waker;
    // UI thread only.
    RgbScaler m_scaler;
    QImage m_image;              // the widget's size in device pixels; reallocated on resize only
    bool m_imageValid = false;  // m_image holds the shown picture
    uint64_t m_imageSerial = 0; // the picture m_image was converted from
};

}  // namespace lv
