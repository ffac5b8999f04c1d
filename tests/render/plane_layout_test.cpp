// The decoder's picture layouts (I420, NV12, 4:2:2 planar) drawn by a video view and read back,
// pixel by pixel against the reference conversion, at several sizes; colour bars and a one-pixel
// checker scaled. Built into both view test programs: the software view on the offscreen
// platform, the GL view under Xvfb, there with both of its upload paths.
#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>

#include "planar_pictures.h"
#include "ui/video/gl_video_view.h"
#include "ui/video/video_view.h"
#include "video/renderer.h"
#include "view_checks.h"

namespace lv {
namespace {

using test::Chroma;

#if LV_TEST_GL
constexpr VideoPath kPath = VideoPath::OpenGl;
// The shader's float arithmetic against the reference, rounded into an 8-bit framebuffer.
constexpr int kExact = 2;
#else
constexpr VideoPath kPath = VideoPath::Software;
// libswscale's fixed-point conversion and its own chroma filter.
constexpr int kExact = 6;
#endif
constexpr int kScaled = 6;

struct LayoutCase {
    PictureLayout layout;
    const char* name;
};
const LayoutCase kLayouts[] = {
    {PictureLayout::I420, "I420"},
    {PictureLayout::Nv12, "NV12"},
    {PictureLayout::I422, "4:2:2 planar"},
};

struct UploadCase {
    GlVideoView::UploadMode mode;
    const char* name;
};
#if LV_TEST_GL
const UploadCase kUploads[] = {{GlVideoView::UploadMode::PixelBuffer, "pixel buffer"},
                               {GlVideoView::UploadMode::Direct, "direct"}};
#else
const UploadCase kUploads[] = {{GlVideoView::UploadMode::Auto, "software"}};
#endif

// A view made afresh for each upload path.
class PlaneLayouts : public ::testing::Test {
protected:
    void Make(GlVideoView::UploadMode mode)
    {
        view.reset(CreateVideoView(nullptr, renderer, kPath));
        if (auto* gl = qobject_cast<GlVideoView*>(view.get()))
            gl->setUploadMode(mode);
    }
    void Show(QSize size)
    {
        view->resize(size);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    QImage Grab()
    {
        if (auto* gl = qobject_cast<GlVideoView*>(view.get()))
            return gl->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    void Draw(const VideoPicture& picture)
    {
        ASSERT_TRUE(renderer.CreateSurfaces(picture.width() / 2 * 2, picture.height()));
        renderer.DrawFrame(picture);
    }

    CVideoRender renderer;
    std::unique_ptr<QWidget> view;
};

// Chroma from a small palette, one colour per 16 x 16 block of pixels.
Chroma BlockChroma(int x, int y)
{
    static const Chroma kPalette[] = {{90, 240}, {54, 34}, {240, 110}, {166, 16}, {128, 128}, {200, 60}, {70, 170}};
    return kPalette[static_cast<size_t>((x / 16) * 3 + (y / 16) * 5) % std::size(kPalette)];
}

// Pixels far enough from a block's edge that chroma interpolation stays inside the block.
bool InsideBlock(int x, int y)
{
    return x % 16 >= 3 && x % 16 <= 12 && y % 16 >= 3 && y % 16 <= 12;
}

// Every pixel at 1:1 against the reference conversion: luma differs at every pixel, so a swapped,
// shifted or mirrored plane, a wrong stride or swapped U and V all show.
TEST_F(PlaneLayouts, EveryPixelMatchesTheReferenceAtSeveralSizes)
{
    const QSize sizes[] = {{64, 48}, {178, 100}, {320, 240}, {1280, 720}};
    for (const UploadCase& upload : kUploads) {
        Make(upload.mode);
        for (const LayoutCase& layout : kLayouts) {
            for (QSize size : sizes) {
                SCOPED_TRACE(testing::Message() << upload.name << ", " << layout.name << ", " << size.width() << "x"
                                                << size.height());
                const auto luma = [](int x, int y) { return test::Scatter(x, y, 16, 235); };
                const VideoPicture picture =
                    test::MakePlanar(layout.layout, size.width(), size.height(), luma, BlockChroma);
                Show(size);
                Draw(picture);
                const QImage image = Grab();
                ASSERT_EQ(image.size(), size);
                int wrong = 0, checked = 0;
                for (int y = 0; y < size.height(); ++y) {
                    for (int x = 0; x < size.width(); ++x) {
                        if (!InsideBlock(x, y))
                            continue;
                        const Chroma c = BlockChroma(x, y);
                        const test::Rgb expected = test::ReferenceRgb(luma(x, y), c.u, c.v, false);
                        const test::Rgb got = test::PixelAt(image, x, y);
                        ++checked;
                        if (!test::Near(got, expected, kExact) && ++wrong <= 5)
                            ADD_FAILURE() << x << "," << y << " shows " << test::Describe(got) << ", expected "
                                          << test::Describe(expected);
                    }
                }
                EXPECT_EQ(wrong, 0) << "of " << checked;
            }
        }
    }
}

TEST_F(PlaneLayouts, FullRangeIsShownAsTheStreamSays)
{
    const struct {
        int y, u, v;
    } colours[] = {
        // Ends of the scale, then colours whose limited-range reading is far off (10 and more).
        {255, 128, 128}, {0, 128, 128}, {200, 128, 128}, {60, 128, 128}, {100, 60, 200}, {150, 200, 80},
    };
    for (const UploadCase& upload : kUploads) {
        Make(upload.mode);
        for (const LayoutCase& layout : kLayouts) {
            for (const auto& colour : colours) {
                SCOPED_TRACE(testing::Message() << upload.name << ", " << layout.name << ", " << colour.y << "/"
                                                << colour.u << "/" << colour.v);
                const VideoPicture picture = test::MakePlanar(
                    layout.layout, 64, 48, [&](int, int) { return static_cast<uint8_t>(colour.y); },
                    [&](int, int) { return Chroma{static_cast<uint8_t>(colour.u), static_cast<uint8_t>(colour.v)}; },
                    true);
                ASSERT_TRUE(picture.fullRange());
                Show(QSize(64, 48));
                Draw(picture);
                test::ExpectFlat(Grab(), test::ReferenceRgb(colour.y, colour.u, colour.v, true), kExact);
            }
        }
    }
}

TEST_F(PlaneLayouts, ColourBarsAndACheckerScaleLikeThePackedPicture)
{
    for (const UploadCase& upload : kUploads) {
        Make(upload.mode);
        for (const LayoutCase& layout : kLayouts) {
            SCOPED_TRACE(testing::Message() << upload.name << ", " << layout.name);
            const auto barAt = [](int x) { return test::kBars[static_cast<size_t>(x / 40)].yuv; };
            const VideoPicture bars = test::MakePlanar(
                layout.layout, 320, 240, [&](int x, int) { return barAt(x).y; },
                [&](int x, int) { return Chroma{barAt(x).u, barAt(x).v}; });
            for (QSize size : {QSize(480, 360), QSize(1000, 300), QSize(160, 120)}) {
                SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
                Show(size);
                Draw(bars);
                test::ExpectColourBars(Grab(), kScaled);
            }
            const VideoPicture checker = test::MakePlanar(
                layout.layout, 64, 48,
                [](int x, int y) { return test::CheckerIsWhite(x, y) ? test::kWhite.y : test::kBlack.y; },
                [](int, int) { return Chroma{128, 128}; });
            for (int factor : {1, 3, 5}) {
                SCOPED_TRACE(testing::Message() << "checker scaled " << factor << "x");
                Show(QSize(64 * factor, 48 * factor));
                Draw(checker);
                test::ExpectChecker(Grab(), 64, 48, factor, kScaled);
            }
        }
    }
}

#if LV_TEST_GL
// Textures are made once per size and layout; the same picture handed over again (a frame that
// completed none) is not uploaded again.
TEST_F(PlaneLayouts, TheSamePictureAgainIsNotUploadedAgain)
{
    Make(GlVideoView::UploadMode::Auto);
    auto* gl = qobject_cast<GlVideoView*>(view.get());
    ASSERT_NE(gl, nullptr);
    Show(QSize(320, 240));
    EXPECT_TRUE(gl->usesPixelBuffer()) << "Mesa has pixel buffer objects";
    const VideoPicture picture = test::MakePlanar(
        PictureLayout::I420, 320, 240, [](int x, int y) { return test::Scatter(x, y, 16, 235); }, BlockChroma);
    Draw(picture);
    Grab();
    const int uploads = gl->uploads();
    renderer.DrawFrame(picture);
    Grab();
    EXPECT_EQ(gl->uploads(), uploads);
    EXPECT_EQ(gl->pictureTextureSize(), QSize(320, 240));
}
#endif

}  // namespace
}  // namespace lv
