#pragma once
// The video area on OpenGL. The decoder's planes are uploaded as they come (I420, NV12 or
// 4:2:2 planar: one texture per plane, no conversion and no copy on the CPU) and one fragment
// shader converts them to RGB (BT.601, limited range, or full range where the stream says so)
// while it scales them to the widget. Packed YUYV pictures (the black before the first picture)
// go into an RGBA texture of half the picture width, converted by a second shader. Textures are
// made once per picture size and layout and reused; uploads go through a pixel buffer object
// where the driver has them. Painting happens on the UI thread only; the stream thread merely
// wakes it through the renderer.
//
// Qt re-creates the widget's GL context when the widget moves to another top-level window;
// that is this view's "lost device": the renderer drops pictures from the moment the old
// context goes until initializeGL has rebuilt the textures at the last surface size.

#include <QMetaObject>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>

#include <array>
#include <memory>

#include "ui/video/paint_waker.h"
#include "ui/video/video_display.h"
#include "video/renderer.h"

class QOpenGLShaderProgram;

namespace lv {

class GlVideoView final : public QOpenGLWidget, public RenderTarget, public VideoDisplay, protected QOpenGLFunctions {
    Q_OBJECT
public:
    // How pictures reach their textures: through a pixel buffer object where the context has
    // them (Auto), or straight from the decoder's planes. Tests force each.
    enum class UploadMode { Auto, Direct, PixelBuffer };

    explicit GlVideoView(CVideoRender& renderer, QWidget* parent = nullptr);
    ~GlVideoView() override;

    void pictureReady() override;
    void surfacesReleased() override;

    // Takes effect at the next context (before the view is first shown, or after a rebuild).
    void setUploadMode(UploadMode mode) { m_uploadMode = mode; }

    // For tests and diagnostics: the picture texture's size in pixels (empty when none), how
    // many times a GL context was set up for this view, whether uploads use a pixel buffer,
    // and how many picture uploads there were.
    QSize pictureTextureSize() const { return m_textureSize; }
    int contextsInitialised() const { return m_contexts; }
    bool usesPixelBuffer() const { return m_hasPixelBuffer; }
    int uploads() const { return m_uploads; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    // Which of the shader programs draws a layout.
    enum Program { kPacked, kPlanar, kSemiPlanar, kPrograms };
    struct Plane {
        const uint8_t* data;
        int stride;
        int width;       // in texels
        int height;
        int channels;    // bytes per texel: 1, 2 (NV12's UV) or 4 (packed YUYV)
    };

    void OnContextLost();
    void ReleaseGlResources();
    bool BuildPrograms();
    bool EnsureTextures(const VideoPicture& picture);
    void Upload(const VideoPicture& picture);
    void UploadPlanes(const Plane* planes, int count);
    void Draw(const VideoPicture& picture);
    int PlanesOf(const VideoPicture& picture, Plane* planes) const;
    GLenum TexelFormat(int channels) const;
    GLint InternalFormat(int channels) const;

    CVideoRender& m_renderer;
    PaintWaker m_waker;
    QMetaObject::Connection m_contextConnection;
    UploadMode m_uploadMode = UploadMode::Auto;

    // UI thread only (GL state of the current context).
    std::array<std::unique_ptr<QOpenGLShaderProgram>, kPrograms> m_programs;
    QOpenGLBuffer m_quad{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer m_pixelBuffer{QOpenGLBuffer::PixelUnpackBuffer};
    QOpenGLVertexArrayObject m_vao;
    std::array<GLuint, 3> m_textures{};
    int m_textureCount = 0;
    PictureLayout m_textureLayout = PictureLayout::Other;
    QSize m_textureSize;             // picture pixels, not texels
    uint64_t m_textureSerial = 0;   // the picture in the textures; 0: none
    bool m_textureFilled = false;
    // What the context offers, found in initializeGL.
    bool m_hasRedTextures = false;     // GL_R8/GL_RG8 (GL 3, ES 3); else GL_LUMINANCE(_ALPHA)
    bool m_hasRowLength = false;       // GL_UNPACK_ROW_LENGTH (desktop GL, ES 3)
    bool m_hasPixelBuffer = false;     // uploads through m_pixelBuffer
    bool m_hasMapRange = false;        // glMapBufferRange (GL 3, ES 3); else glMapBuffer
    GLint m_maxTexture = 0;
    bool m_tooLargeTraced = false;
    int m_contexts = 0;
    int m_uploads = 0;
};

}  // namespace lv
