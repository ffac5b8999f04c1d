#include "ui/video/gl_video_view.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QVector2D>

#include "app/base/trace.h"

namespace lv {

namespace {

// GLSL 1.10 / ES 1.00 so that any context Qt hands us will do.
const char* const kVertexShader = R"(
attribute vec2 a_position;
varying vec2 v_pos;
void main()
{
    // v_pos runs 0..1 across the video area with 0 at the top row of the picture.
    v_pos = vec2(a_position.x * 0.5 + 0.5, 0.5 - a_position.y * 0.5);
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

// Each texel holds two pixels as Y0 U Y1 V. Filtering the packed texture would mix luma with
// chroma, so the texture is sampled nearest and the four source pixels around the output point
// are converted and blended here (bilinear, like a stretch with linear filtering).
const char* const kFragmentShader = R"(
#ifdef GL_ES
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
#endif
uniform sampler2D u_packed;
uniform vec2 u_size;     // picture size in pixels
varying vec2 v_pos;

vec3 PixelRgb(float x, float y)
{
    float texel = floor(x * 0.5);
    vec4 t = texture2D(u_packed, vec2((texel + 0.5) / (u_size.x * 0.5), (y + 0.5) / u_size.y));
    float luma = (x - texel * 2.0) < 0.5 ? t.r : t.b;
    // BT.601, limited range: what the camera's decoder delivers.
    float c = (luma * 255.0 - 16.0) * 1.164383;
    float d = t.g * 255.0 - 128.0;
    float e = t.a * 255.0 - 128.0;
    vec3 rgb = vec3(c + 1.596027 * e, c - 0.391762 * d - 0.812968 * e, c + 2.017232 * d);
    return clamp(rgb / 255.0, 0.0, 1.0);
}

void main()
{
    vec2 p = v_pos * u_size - 0.5;
    vec2 p0 = floor(p);
    vec2 f = p - p0;
    vec2 last = u_size - 1.0;
    vec2 a = clamp(p0, vec2(0.0), last);
    vec2 b = clamp(p0 + 1.0, vec2(0.0), last);
    vec3 top = mix(PixelRgb(a.x, a.y), PixelRgb(b.x, a.y), f.x);
    vec3 bottom = mix(PixelRgb(a.x, b.y), PixelRgb(b.x, b.y), f.x);
    gl_FragColor = vec4(mix(top, bottom, f.y), 1.0);
}
)";

const GLfloat kQuad[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

GlVideoView::GlVideoView(CD3DRender& renderer, QWidget* parent)
    : QOpenGLWidget(parent), m_renderer(renderer), m_waker(this)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

GlVideoView::~GlVideoView()
{
    m_renderer.Detach(this);
    // The base class destroys the context after this body has run; a signal reaching this
    // half-destroyed object then would be fatal.
    disconnect(m_contextConnection);
    makeCurrent();
    ReleaseGlResources();
    doneCurrent();
}

void GlVideoView::pictureReady() { m_waker.wake(); }

void GlVideoView::surfacesReleased() { m_waker.wake(); }

void GlVideoView::initializeGL()
{
    // A second call means Qt gave us a new context; whatever we held belonged to the old one.
    disconnect(m_contextConnection);
    ReleaseGlResources();
    initializeOpenGLFunctions();
    ++m_nContexts;
    m_contextConnection = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
                                  &GlVideoView::OnContextLost, Qt::DirectConnection);

    if (!BuildProgram())
        Trace("Video view: shader program failed: %s\n", qPrintable(m_program->log()));

    m_vao.create();   // only core profiles need it; without support the binder does nothing
    QOpenGLVertexArrayObject::Binder vaoBinder(&m_vao);
    m_quad.create();
    m_quad.bind();
    m_quad.allocate(kQuad, sizeof kQuad);

    const int width = m_renderer.LastSurfaceWidth();
    const int height = m_renderer.LastSurfaceHeight();
    if (width > 0 && height > 0)
        EnsureTexture(width, height);
    if (m_renderer.IsDeviceLost()) {
        Trace("Video view: OpenGL context rebuilt at %dx%d\n", width, height);
        m_renderer.DeviceRestored();
    }
}

void GlVideoView::OnContextLost()
{
    m_renderer.DeviceLost();
    Trace("Video view: OpenGL context lost\n");
    disconnect(m_contextConnection);
    makeCurrent();
    ReleaseGlResources();
    doneCurrent();
}

void GlVideoView::ReleaseGlResources()
{
    // Only ever called with our context current, or before any context existed.
    if (m_texture) {
        glDeleteTextures(1, &m_texture);
        m_texture = 0;
    }
    m_textureSize = QSize();
    m_bTextureFilled = false;
    m_program.reset();
    if (m_quad.isCreated())
        m_quad.destroy();
    if (m_vao.isCreated())
        m_vao.destroy();
}

bool GlVideoView::BuildProgram()
{
    m_program = std::make_unique<QOpenGLShaderProgram>();
    m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
    m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    m_program->bindAttributeLocation("a_position", 0);
    return m_program->link();
}

bool GlVideoView::EnsureTexture(int width, int height)
{
    if (m_texture && m_textureSize == QSize(width, height))
        return true;
    if (m_texture)
        glDeleteTextures(1, &m_texture);
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Allocated once per surface size; every picture after that is a sub-image upload.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width / 2, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    m_textureSize = QSize(width, height);
    m_bTextureFilled = false;
    return glGetError() == GL_NO_ERROR;
}

void GlVideoView::Upload(const ShownPicture& picture)
{
    if (!EnsureTexture(picture.width, picture.height))
        return;
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);   // rows are width * 2 bytes, width even
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width / 2, picture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    picture.data);
    m_bTextureFilled = true;
}

void GlVideoView::paintGL()
{
    const ShownPicture picture = m_renderer.TakePicture();
    if (picture.data && (picture.isNew || !m_bTextureFilled ||
                         m_textureSize != QSize(picture.width, picture.height)))
        Upload(picture);

    // White, like the video window's background when nothing is shown.
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!picture.data || !m_bTextureFilled || !m_program || !m_program->isLinked())
        return;

    m_program->bind();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    m_program->setUniformValue("u_packed", 0);
    m_program->setUniformValue("u_size", QVector2D(float(picture.width), float(picture.height)));
    QOpenGLVertexArrayObject::Binder vaoBinder(&m_vao);
    m_quad.bind();
    m_program->enableAttributeArray(0);
    m_program->setAttributeBuffer(0, GL_FLOAT, 0, 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_program->disableAttributeArray(0);
    m_quad.release();
    m_program->release();
}

}  // namespace lv
