#include "ui/video/video_view.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include "base/trace.h"
#include "ui/video/gl_video_view.h"
#include "ui/video/soft_video_view.h"

namespace lv {

namespace {

std::string GlString(QOpenGLFunctions& gl, GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(gl.glGetString(name));
    return text ? std::string(text) : std::string();
}

QWidget* MakeView(QWidget* parent, CVideoRender& renderer, VideoPath path)
{
    QWidget* view = nullptr;
    RenderTarget* target = nullptr;
    if (path == VideoPath::OpenGl) {
        auto* gl = new GlVideoView(renderer, parent);
        view = gl;
        target = gl;
    } else {
        auto* soft = new SoftVideoView(renderer, parent);
        view = soft;
        target = soft;
    }
    renderer.Init(target);
    return view;
}

}  // namespace

GlProbe ProbeOpenGl()
{
    GlProbe probe;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        probe.missing = "no OpenGL on the " + platform.toStdString() + " platform";
        return probe;
    }
    QOpenGLContext context;
    if (!context.create() || !context.isValid()) {
        probe.missing = "no OpenGL context";
        return probe;
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface)) {
        probe.missing = "the OpenGL context cannot be used";
        return probe;
    }
    probe.available = true;
    QOpenGLFunctions* gl = context.functions();
    probe.renderer = GlString(*gl, GL_RENDERER);
    probe.vendor = GlString(*gl, GL_VENDOR);
    context.doneCurrent();
    return probe;
}

bool OpenGlAvailable()
{
    return ProbeOpenGl().available;
}

QWidget* CreateVideoView(QWidget* parent, CVideoRender& renderer, VideoOption option)
{
    return CreateVideoView(parent, renderer, option, ProbeOpenGl);
}

QWidget* CreateVideoView(QWidget* parent, CVideoRender& renderer, VideoOption option,
                         const std::function<GlProbe()>& autoProbe)
{
    // Asked for the software view, the program never makes an OpenGL context: on a machine
    // without a GPU that context alone loads Mesa's rasterizer and LLVM, some 50 MiB resident
    // for the rest of the run, and a thread per core. Asked for OpenGL, the view loads the
    // driver anyway, so the probe may as well run here.
    GlProbe probe;
    if (option == VideoOption::Auto)
        probe = autoProbe ? autoProbe() : ProbeOpenGl();
    else if (option == VideoOption::OpenGl)
        probe = ProbeOpenGl();
    const VideoChoice choice = ChooseVideoPath(option, probe);
    Trace("%s", VideoChoiceLine(choice).c_str());
    return MakeView(parent, renderer, choice.path);
}

QWidget* CreateVideoView(QWidget* parent, CVideoRender& renderer, VideoPath path)
{
    return MakeView(parent, renderer, path);
}

}  // namespace lv
