#include "ui/video/gl_video_view.h"

#include <QGenericMatrix>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QVector2D>
#include <QVector3D>

#include <cstring>

#include "base/trace.h"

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

const char* const kPrecision = R"(
#ifdef GL_ES
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
#endif
)";

// Packed 4:2:2: each texel holds two pixels as Y0 U Y1 V. Filtering the packed texture would mix
// luma with chroma, so the texture is sampled nearest and the four source pixels around the
// output point are converted and blended here (bilinear, like a stretch with linear filtering).
const char* const kPackedShader = R"(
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

// Planar and semi-planar pictures: one texture per plane, each filtered linearly by the GPU, so
// luma and chroma are each interpolated at their own resolution, then converted. The chroma
// samples of 4:2:0 and 4:2:2 sit on the even luma columns (MPEG-2 and H.264 siting) and, for
// 4:2:0, between two luma rows; u_chromaScale and u_chromaOffset put each output point onto the
// chroma grid accordingly.
const char* const kPlanarShader = R"(
uniform sampler2D u_y;
uniform sampler2D u_u;   // the interleaved UV plane when SEMI_PLANAR
uniform sampler2D u_v;
uniform vec2 u_size;          // luma plane, pixels
uniform vec2 u_chromaSize;    // chroma plane, samples
uniform vec2 u_chromaScale;
uniform vec2 u_chromaOffset;
uniform mat3 u_matrix;        // Y'CbCr to RGB for the picture's range
uniform vec3 u_offset;
varying vec2 v_pos;

void main()
{
    float y = texture2D(u_y, v_pos).r;
    vec2 c = (v_pos * u_size * u_chromaScale + u_chromaOffset) / u_chromaSize;
#ifdef SEMI_PLANAR
    vec4 uv = texture2D(u_u, c);
    vec3 ycc = vec3(y, uv.r, uv.SECOND_CHANNEL);
#else
    vec3 ycc = vec3(y, texture2D(u_u, c).r, texture2D(u_v, c).r);
#endif
    gl_FragColor = vec4(clamp(u_matrix * (ycc - u_offset), 0.0, 1.0), 1.0);
}
)";

const GLfloat kQuad[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};

// BT.601 Y'CbCr to RGB on samples scaled to 0..1, rows R, G, B.
const float kLimitedRange[9] = {1.164383f, 0.0f, 1.596027f, 1.164383f, -0.391762f, -0.812968f,
                                1.164383f, 2.017232f, 0.0f};
const float kFullRange[9] = {1.0f, 0.0f, 1.402f, 1.0f, -0.344136f, -0.714136f, 1.0f, 1.772f, 0.0f};

#ifndef GL_RED
#define GL_RED 0x1903
#endif
#ifndef GL_RG
#define GL_RG 0x8227
#endif
#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_RG8
#define GL_RG8 0x822B
#endif
#ifndef GL_LUMINANCE_ALPHA
#define GL_LUMINANCE_ALPHA 0x190A
#endif
#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif

}  // namespace

GlVideoView::GlVideoView(CVideoRender& renderer, QWidget* parent)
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
    ++m_contexts;
    m_contextConnection = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
                                  &GlVideoView::OnContextLost, Qt::DirectConnection);

    const QOpenGLContext* gl = context();
    const int major = gl->format().majorVersion();
    const int minor = gl->format().minorVersion();
    const bool es = gl->isOpenGLES();
    m_hasRedTextures = major >= 3;
    m_hasRowLength = !es || major >= 3;
    m_hasMapRange = major >= 3;
    const bool pixelBuffers = es ? major >= 3 : major > 2 || (major == 2 && minor >= 1);
    m_hasPixelBuffer = pixelBuffers && m_uploadMode != UploadMode::Direct;
    if (m_uploadMode == UploadMode::PixelBuffer && !pixelBuffers)
        Trace("Video view: no pixel buffer objects in OpenGL %d.%d\n", major, minor);
    if (m_hasPixelBuffer) {
        m_pixelBuffer.create();
        m_pixelBuffer.setUsagePattern(QOpenGLBuffer::StreamDraw);
    }
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTexture);

    if (!BuildPrograms())
        Trace("Video view: shader programs failed\n");

    m_vao.create();   // only core profiles need it; without support the binder does nothing
    QOpenGLVertexArrayObject::Binder vaoBinder(&m_vao);
    m_quad.create();
    m_quad.bind();
    m_quad.allocate(kQuad, sizeof kQuad);
    m_quad.release();

    // Back at the last surface size, in the layout a connection starts with (its black picture).
    const int width = m_renderer.LastSurfaceWidth();
    const int height = m_renderer.LastSurfaceHeight();
    if (width > 0 && height > 0)
        EnsureTextures(VideoPicture::BlackYuyv(width, height));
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
    if (m_textureCount > 0)
        glDeleteTextures(m_textureCount, m_textures.data());
    m_textures = {};
    m_textureCount = 0;
    m_textureLayout = PictureLayout::Other;
    m_textureSize = QSize();
    m_textureSerial = 0;
    m_textureFilled = false;
    for (auto& program : m_programs)
        program.reset();
    if (m_quad.isCreated())
        m_quad.destroy();
    if (m_pixelBuffer.isCreated())
        m_pixelBuffer.destroy();
    if (m_vao.isCreated())
        m_vao.destroy();
}

bool GlVideoView::BuildPrograms()
{
    const QByteArray secondChannel = m_hasRedTextures ? "g" : "a";
    const QByteArray sources[kPrograms] = {
        QByteArray(kPrecision) + kPackedShader,
        QByteArray(kPrecision) + kPlanarShader,
        "#define SEMI_PLANAR 1\n#define SECOND_CHANNEL " + secondChannel + "\n" + kPrecision + kPlanarShader,
    };
    bool ok = true;
    for (int i = 0; i < kPrograms; ++i) {
        auto program = std::make_unique<QOpenGLShaderProgram>();
        program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
        program->addShaderFromSourceCode(QOpenGLShader::Fragment, sources[i]);
        program->bindAttributeLocation("a_position", 0);
        if (!program->link()) {
            Trace("Video view: shader program %d: %s\n", i, qPrintable(program->log()));
            ok = false;
        }
        m_programs[static_cast<size_t>(i)] = std::move(program);
    }
    return ok;
}

GLenum GlVideoView::TexelFormat(int channels) const
{
    switch (channels) {
    case 1: return m_hasRedTextures ? GL_RED : GL_LUMINANCE;
    case 2: return m_hasRedTextures ? GL_RG : GL_LUMINANCE_ALPHA;
    default: return GL_RGBA;
    }
}

GLint GlVideoView::InternalFormat(int channels) const
{
    switch (channels) {
    case 1: return m_hasRedTextures ? GL_R8 : GL_LUMINANCE;
    case 2: return m_hasRedTextures ? GL_RG8 : GL_LUMINANCE_ALPHA;
    default: return GL_RGBA;
    }
}

int GlVideoView::PlanesOf(const VideoPicture& picture, Plane* planes) const
{
    const PictureLayout layout = picture.layout();
    const int width = picture.width();
    const int height = picture.height();
    const int chromaWidth = ChromaWidth(layout, width);
    const int chromaHeight = ChromaHeight(layout, height);
    switch (layout) {
    case PictureLayout::Yuyv:
        // Two pixels a texel; an odd last column has no texel of its own and is left out.
        planes[0] = {picture.plane(0), picture.stride(0), width / 2, height, 4};
        return 1;
    case PictureLayout::Nv12:
        planes[0] = {picture.plane(0), picture.stride(0), width, height, 1};
        planes[1] = {picture.plane(1), picture.stride(1), chromaWidth, chromaHeight, 2};
        return 2;
    case PictureLayout::I420:
    case PictureLayout::I422:
        planes[0] = {picture.plane(0), picture.stride(0), width, height, 1};
        planes[1] = {picture.plane(1), picture.stride(1), chromaWidth, chromaHeight, 1};
        planes[2] = {picture.plane(2), picture.stride(2), chromaWidth, chromaHeight, 1};
        return 3;
    case PictureLayout::Other:
        break;
    }
    return 0;
}

bool GlVideoView::EnsureTextures(const VideoPicture& picture)
{
    const QSize size(picture.width(), picture.height());
    if (m_textureCount > 0 && m_textureLayout == picture.layout() && m_textureSize == size)
        return true;
    if (m_textureCount > 0)
        glDeleteTextures(m_textureCount, m_textures.data());
    m_textures = {};
    m_textureCount = 0;
    m_textureLayout = PictureLayout::Other;
    m_textureSize = QSize();
    m_textureSerial = 0;
    m_textureFilled = false;

    Plane planes[3];
    const int count = PlanesOf(picture, planes);
    if (count == 0)
        return false;
    glGenTextures(count, m_textures.data());
    m_textureCount = count;
    // Packed texels are sampled nearest (the shader blends converted pixels itself); planes are
    // filtered by the GPU.
    const GLint filter = picture.layout() == PictureLayout::Yuyv ? GL_NEAREST : GL_LINEAR;
    for (int i = 0; i < count; ++i) {
        glBindTexture(GL_TEXTURE_2D, m_textures[static_cast<size_t>(i)]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Allocated once per size and layout; every picture after that is a sub-image upload.
        glTexImage2D(GL_TEXTURE_2D, 0, InternalFormat(planes[i].channels), planes[i].width, planes[i].height, 0,
                     TexelFormat(planes[i].channels), GL_UNSIGNED_BYTE, nullptr);
    }
    m_textureLayout = picture.layout();
    m_textureSize = size;
    return glGetError() == GL_NO_ERROR;
}

void GlVideoView::Upload(const VideoPicture& picture)
{
    if (!EnsureTextures(picture))
        return;
    Plane planes[3];
    const int count = PlanesOf(picture, planes);
    UploadPlanes(planes, count);
    m_textureSerial = picture.serial();
    m_textureFilled = true;
    ++m_uploads;
}

void GlVideoView::UploadPlanes(const Plane* planes, int count)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (m_hasPixelBuffer) {
        size_t total = 0;
        for (int i = 0; i < count; ++i)
            total += static_cast<size_t>(planes[i].width) * planes[i].channels * planes[i].height;
        m_pixelBuffer.bind();
        // New storage for every picture: the driver may still be reading the last one.
        m_pixelBuffer.allocate(static_cast<int>(total));
        void* mapped = m_hasMapRange ? m_pixelBuffer.mapRange(0, static_cast<int>(total),
                                                            QOpenGLBuffer::RangeWrite |
                                                                QOpenGLBuffer::RangeInvalidateBuffer)
                                   : m_pixelBuffer.map(QOpenGLBuffer::WriteOnly);
        if (mapped) {
            // The planes' rows without the decoder's padding: the one transfer to the driver.
            auto* target = static_cast<uint8_t*>(mapped);
            size_t offsets[3] = {};
            size_t at = 0;
            for (int i = 0; i < count; ++i) {
                const Plane& p = planes[i];
                const size_t row = static_cast<size_t>(p.width) * p.channels;
                offsets[i] = at;
                for (int y = 0; y < p.height; ++y)
                    std::memcpy(target + at + y * row, p.data + static_cast<size_t>(y) * p.stride, row);
                at += row * p.height;
            }
            m_pixelBuffer.unmap();
            for (int i = 0; i < count; ++i) {
                glBindTexture(GL_TEXTURE_2D, m_textures[static_cast<size_t>(i)]);
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, planes[i].width, planes[i].height,
                                TexelFormat(planes[i].channels), GL_UNSIGNED_BYTE,
                                reinterpret_cast<const void*>(offsets[i]));
            }
            m_pixelBuffer.release();
            return;
        }
        m_pixelBuffer.release();
    }
    for (int i = 0; i < count; ++i) {
        const Plane& p = planes[i];
        const int row = p.width * p.channels;
        glBindTexture(GL_TEXTURE_2D, m_textures[static_cast<size_t>(i)]);
        if (p.stride == row) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, p.width, p.height, TexelFormat(p.channels), GL_UNSIGNED_BYTE,
                            p.data);
        } else if (m_hasRowLength && p.stride % p.channels == 0) {
            // Straight from the decoder's padded rows.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, p.stride / p.channels);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, p.width, p.height, TexelFormat(p.channels), GL_UNSIGNED_BYTE,
                            p.data);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        } else {
            for (int y = 0; y < p.height; ++y)
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, p.width, 1, TexelFormat(p.channels), GL_UNSIGNED_BYTE,
                                p.data + static_cast<size_t>(y) * p.stride);
        }
    }
}

void GlVideoView::Draw(const VideoPicture& picture)
{
    const PictureLayout layout = picture.layout();
    const Program which = layout == PictureLayout::Yuyv   ? kPacked
                          : layout == PictureLayout::Nv12 ? kSemiPlanar
                                                          : kPlanar;
    QOpenGLShaderProgram* program = m_programs[which].get();
    if (!program || !program->isLinked())
        return;
    program->bind();
    for (int i = 0; i < m_textureCount; ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, m_textures[static_cast<size_t>(i)]);
    }
    glActiveTexture(GL_TEXTURE0);
    if (which == kPacked) {
        program->setUniformValue("u_packed", 0);
        program->setUniformValue("u_size", QVector2D(float(picture.width() / 2 * 2), float(picture.height())));
    } else {
        const float width = float(picture.width());
        const float height = float(picture.height());
        const bool halfHigh = layout != PictureLayout::I422;
        program->setUniformValue("u_y", 0);
        program->setUniformValue("u_u", 1);
        program->setUniformValue("u_v", 2);
        program->setUniformValue("u_size", QVector2D(width, height));
        program->setUniformValue("u_chromaSize", QVector2D(float(ChromaWidth(layout, picture.width())),
                                                           float(ChromaHeight(layout, picture.height()))));
        program->setUniformValue("u_chromaScale", QVector2D(0.5f, halfHigh ? 0.5f : 1.0f));
        // Chroma sample j covers luma column 2j: its centre is at 2j + 0.5 in luma units.
        program->setUniformValue("u_chromaOffset", QVector2D(0.25f, 0.0f));
        const bool full = picture.fullRange();
        program->setUniformValue("u_matrix", QMatrix3x3(full ? kFullRange : kLimitedRange));
        program->setUniformValue("u_offset", full ? QVector3D(0.0f, 128.0f / 255.0f, 128.0f / 255.0f)
                                                  : QVector3D(16.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f));
    }
    QOpenGLVertexArrayObject::Binder vaoBinder(&m_vao);
    m_quad.bind();
    program->enableAttributeArray(0);
    program->setAttributeBuffer(0, GL_FLOAT, 0, 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program->disableAttributeArray(0);
    m_quad.release();
    program->release();
}

void GlVideoView::paintGL()
{
    const ShownPicture shown = m_renderer.TakePicture();
    const VideoPicture& picture = shown.picture;
    bool drawable = picture && picture.layout() != PictureLayout::Other;
    if (drawable && (picture.width() > m_maxTexture || picture.height() > m_maxTexture)) {
        if (!m_tooLargeTraced)
            Trace("Video view: a %dx%d picture is larger than OpenGL's %d texels\n", picture.width(),
                  picture.height(), m_maxTexture);
        m_tooLargeTraced = true;
        drawable = false;
    }
    // The same picture handed over again (a frame that brought none) is in the textures already.
    const bool newPicture = drawable && (picture.serial() != m_textureSerial || !m_textureFilled);
    if (newPicture)
        Upload(picture);

    // White, like the video window's background when nothing is shown.
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!drawable || !m_textureFilled || m_textureSerial != picture.serial())
        return;
    Draw(picture);
    if (newPicture)
        NoteShown(picture);
}

}  // namespace lv
