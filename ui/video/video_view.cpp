#include "ui/video/video_view.h"

#include <QGuiApplication>
#include <QOpenGLContext>

#include "app/base/trace.h"
#include "ui/video/gl_video_view.h"
#include "ui/video/soft_video_view.h"

namespace lv {

bool OpenGlAvailable()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    QOpenGLContext probe;
    return probe.create() && probe.isValid();
}

QWidget* CreateVideoView(QWidget* parent, CD3DRender& renderer)
{
    return CreateVideoView(parent, renderer, OpenGlAvailable() ? VideoPath::OpenGl : VideoPath::Software);
}

QWidget* CreateVideoView(QWidget* parent, CD3DRender& renderer, VideoPath path)
{
    if (path == VideoPath::OpenGl) {
        auto* view = new GlVideoView(renderer, parent);
        Trace("Video view: OpenGL\n");
        renderer.Init(view);
        return view;
    }
    auto* view = new SoftVideoView(renderer, parent);
    Trace("Video view: software (libswscale)\n");
    renderer.Init(view);
    return view;
}

}  // namespace lv
