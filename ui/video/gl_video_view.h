#pragma once
// The video area on OpenGL: the packed 4:2:2 picture goes into an RGBA texture of half the
// picture width (each texel is Y0 U Y1 V), and one fragment shader converts it to RGB and
// scales it to the widget. Painting happens on the UI thread only; the stream thread merely
// wakes it through the renderer.
//
// Qt re-creates the widget's GL context when the widget moves to another top-level window;
// that is this view's "lost device": the renderer drops pictures from the moment the old
// context goes until initializeGL has rebuilt the texture at the last surface size.

#include <QMetaObject>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>

#include <memory>

#include "ui/video/paint_waker.h"
#include "video/renderer.h"

class QOpenGLShaderProgram;

namespace lv {

class GlVideoView final : public QOpenGLWidget, public RenderTarget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    explicit GlVideoView(CD3DRender& renderer, QWidget* parent = nullptr);
    ~GlVideoView() override;

    void pictureReady() override;
    void surfacesReleased() override;

    // For tests and diagnostics: the picture texture's size in pixels (empty when none), and how
    // many times a GL context was set up for this view.
    QSize pictureTextureSize() const { return m_textureSize; }
    int contextsInitialised() const { return m_nContexts; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void OnContextLost();
    void ReleaseGlResources();
    bool BuildProgram();
    bool EnsureTexture(int width, int height);
    void Upload(const ShownPicture& picture);

    CD3DRender& m_renderer;
    PaintWaker m_waker;
    QMetaObject::Connection m_contextConnection;

    // UI thread only (GL state of the current context).
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    QOpenGLBuffer m_quad{QOpenGLBuffer::VertexBuffer};
    QOpenGLVertexArrayObject m_vao;
    GLuint m_texture = 0;
    QSize m_textureSize;          // picture pixels, not texels
    bool m_bTextureFilled = false;
    int m_nContexts = 0;
};

}  // namespace lv
