#pragma once
// The video area widget: OpenGL where the OpenGL renderer is a real GPU, else the software view
// (see video_choice.h). The choice is made once, when the main window builds its video area, and
// traced with its reason.

#include <QWidget>

#include <functional>

#include "ui/video/video_choice.h"
#include "video/renderer.h"

namespace lv {

// Asks the window system for an OpenGL context and its renderer. No context, or a platform that
// shows no windows (QOpenGLWidget crashes on "offscreen" and cannot work on "minimal"), is
// "not available".
GlProbe ProbeOpenGl();

// Whether the GL view can work here at all.
bool OpenGlAvailable();

// Creates the video view for `renderer` as `option` and the probe decide, binds the renderer to
// it with Init and traces the path and why. The renderer must outlive the view or be detached by
// it (the views detach themselves).
QWidget* CreateVideoView(QWidget* parent, CVideoRender& renderer, VideoOption option = VideoOption::Auto);
// The same with another probe for --video=auto (the program's runs in a child process).
QWidget* CreateVideoView(QWidget* parent, CVideoRender& renderer, VideoOption option,
                         const std::function<GlProbe()>& autoProbe);
// The given path, no questions asked (tests).
QWidget* CreateVideoView(QWidget* parent, CVideoRender& renderer, VideoPath path);

}  // namespace lv
