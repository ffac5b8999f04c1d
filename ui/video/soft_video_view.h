#pragma once
// The video area without OpenGL: libswscale converts the packed 4:2:2 picture to RGB at the
// widget's size and QPainter draws it. Used where no GL context can be had (remote X without
// GLX, the offscreen platform). The conversion runs on the UI thread in paintEvent, only for a
// new picture or a new widget size; repaints in between draw the converted image again.

#include <QImage>
#include <QWidget>

#include "ui/video/paint_waker.h"
#include "video/renderer.h"

struct SwsContext;

namespace lv {

class SoftVideoView final : public QWidget, public RenderTarget {
    Q_OBJECT
public:
    explicit SoftVideoView(CD3DRender& renderer, QWidget* parent = nullptr);
    ~SoftVideoView() override;

    void pictureReady() override;
    void surfacesReleased() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool Convert(const ShownPicture& picture, QSize pixels);

    CD3DRender& m_renderer;
    PaintWaker m_waker;
    // UI thread only.
    SwsContext* m_pScaler = nullptr;
    QImage m_image;              // the widget's size in device pixels; reallocated on resize only
    bool m_bImageValid = false;  // m_image holds the shown picture
};

}  // namespace lv
