#pragma once
// The video area widget: OpenGL where a GL context can be had, else the software view. The
// choice is made once, when the main window builds its video area, and traced.

#include <QWidget>

#include "video/renderer.h"

namespace lv {

enum class VideoPath { OpenGl, Software };

// Whether the GL view can work here: a QOpenGLContext can be created and the platform is one
// that shows windows (QOpenGLWidget crashes on "offscreen" and cannot work on "minimal").
bool OpenGlAvailable();

// Creates the video view for `renderer`, binds the renderer to it with Init and traces the path.
// The renderer must outlive the view or be detached by it (the views detach themselves).
QWidget* CreateVideoView(QWidget* parent, CD3DRender& renderer);
QWidget* CreateVideoView(QWidget* parent, CD3DRender& renderer, VideoPath path);

}  // namespace lv
