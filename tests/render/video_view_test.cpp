// Known pictures drawn through the renderer into a video view and read back. Built twice: for the
// software view on the offscreen platform, and for the GL view under Xvfb (LV_TEST_GL).
#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

#include "ui/video/gl_video_view.h"
#include "ui/video/soft_video_view.h"
#include "ui/video/video_view.h"
#include "video/renderer.h"
#include "view_checks.h"

namespace lv {
namespace {

using test::ColourBars;
using test::ExpectChecker;
using test::ExpectColourBars;
using test::ExpectFlat;

#if LV_TEST_GL
// Every fixture test draws through the OpenGL view when built with LV_TEST_GL, and through the
// software view otherwise.
constexpr VideoPath kPath = VideoPath::OpenGl;
#else
constexpr VideoPath kPath = VideoPath::Software;
#endif
// Rounding in the shader or in libswscale's fixed-point conversion.
constexpr int kTolerance = 6;
// An area with no picture must be exactly this white; the checks that use it allow a tolerance of
// 0.
const test::Rgb kWhiteArea{255, 255, 255};

// An event filter that counts the paint events reaching the widget it watches, without handling
// them.
class PaintCounter : public QObject {
public:
    std::atomic<int> paints{0};

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            paints.fetch_add(1);
        // Returning false passes every event on, so the view still paints while it is being
        // counted.
        return false;
    }
};

class VideoView : public ::testing::Test {
protected:
    // Each test gets a fresh view on the fixed path instead of the factory's own choice.
    void SetUp() override { view.reset(CreateVideoView(nullptr, renderer, kPath)); }

    void Show(QSize size)
    {
        view->resize(size);
        view->show();
        // A failed ASSERT inside a void helper returns only from the helper, so the calling test
        // goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    QImage Grab()
    {
        // GL views are read through grabFramebuffer and the others through grab. Both are
        // converted to RGB32, so the checks read a single pixel format.
        if (auto* gl = qobject_cast<GlVideoView*>(view.get()))
            return gl->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Members are destroyed in reverse order of declaration, so declaring the renderer first makes
    // the view go before it.
    CVideoRender renderer;   // outlives the view, as g_pRenderer does
    std::unique_ptr<QWidget> view;
};

// With no option given, the factory decides for itself. Stdout is captured so its one trace line
// can be compared exactly. Both builds expect the software view.
TEST(VideoViewChoice, TheFactoryPicksThePathThisPlatformSupportsAndTracesIt)
{
    CVideoRender renderer;
    testing::internal::CaptureStdout();
    std::unique_ptr<QWidget> view(CreateVideoView(nullptr, renderer));
    const std::string trace = testing::internal::GetCapturedStdout();
    // Xvfb's OpenGL is Mesa's software rasterizer: the software view is the cheaper one there.
    EXPECT_NE(qobject_cast<SoftVideoView*>(view.get()), nullptr);
#if LV_TEST_GL
    const GlProbe probe = ProbeOpenGl();
    ASSERT_TRUE(probe.available);
    EXPECT_TRUE(IsSoftwareRasterizer(probe.renderer, probe.vendor)) << probe.renderer;
    // The expected line is built from the probed renderer, so it holds for whichever rasterizer
    // the machine reports.
    EXPECT_EQ(trace, "Video view: software (OpenGL is " + ShortRendererName(probe.renderer) + ")\n");
#else
    EXPECT_FALSE(OpenGlAvailable());
    EXPECT_EQ(trace, "Video view: software (no OpenGL on the offscreen platform)\n");
#endif
}

// When OpenGl is asked for, the GL build gets the GL view even on a software rasterizer, while the
// offscreen build falls back and says why.
TEST(VideoViewChoice, AskingForOpenGlGetsItWhereverItCanWork)
{
    CVideoRender renderer;
    testing::internal::CaptureStdout();
    std::unique_ptr<QWidget> view(CreateVideoView(nullptr, renderer, VideoOption::OpenGl));
    const std::string trace = testing::internal::GetCapturedStdout();
#if LV_TEST_GL
    EXPECT_NE(qobject_cast<GlVideoView*>(view.get()), nullptr);
    EXPECT_EQ(trace, "Video view: OpenGL (--video=opengl)\n");
#else
    EXPECT_NE(qobject_cast<SoftVideoView*>(view.get()), nullptr);
    EXPECT_EQ(trace, "Video view: software (--video=opengl, but no OpenGL on the offscreen platform)\n");
#endif
}

TEST_F(VideoView, ColourBarsFillTheAreaAtAnySize)
{
    // The sizes include odd ones and other aspect ratios, such as 1455x1021, that are no multiple
    // of 320x240. The surfaces are created once, and the same view is resized and redrawn for each
    // size.
    const QSize sizes[] = {{320, 240}, {480, 360}, {1000, 300}, {160, 120}, {1455, 1021}};
    ASSERT_TRUE(renderer.CreateSurfaces(320, 240));
    const auto bars = ColourBars(320, 240);
    for (QSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        Show(size);
        renderer.DrawFrame(bars.data());
        const QImage image = Grab();
        // A grab must come back at exactly the widget's size, or the bar positions checked next
        // would be off.
        ASSERT_EQ(image.size(), size);
        ExpectColourBars(image, kTolerance);
    }
}

TEST_F(VideoView, AOnePixelCheckerKeepsEveryPixelInPlace)
{
    constexpr int kWidth = 64, kHeight = 48;
    ASSERT_TRUE(renderer.CreateSurfaces(kWidth, kHeight));
    const auto checker = test::Checker(kWidth, kHeight);
    // Whole-number factors make each checker square cover factor×factor view pixels, and
    // ExpectChecker is given the same factor.
    for (int factor : {1, 3, 5}) {
        SCOPED_TRACE(testing::Message() << "scaled " << factor << "x");
        Show(QSize(kWidth * factor, kHeight * factor));
        renderer.DrawFrame(checker.data());
        ExpectChecker(Grab(), kWidth, kHeight, factor, kTolerance);
    }
}

// DrawFrame before CreateSurfaces must leave the view exactly white.
TEST_F(VideoView, NothingIsShownBeforeCreateSurfaces)
{
    Show(QSize(320, 240));
    const auto bars = ColourBars(320, 240);
    renderer.DrawFrame(bars.data());
    ExpectFlat(Grab(), kWhiteArea, 0);
}

TEST_F(VideoView, ReleaseSurfacesClearsTheArea)
{
    Show(QSize(400, 300));
    ASSERT_TRUE(renderer.CreateSurfaces(320, 240));
    const auto bars = ColourBars(320, 240);
    renderer.DrawFrame(bars.data());
    ExpectColourBars(Grab(), kTolerance);

    // After ReleaseSurfaces the view is white at once, and DrawFrame calls are ignored until
    // CreateSurfaces runs again.
    renderer.ReleaseSurfaces();
    ExpectFlat(Grab(), kWhiteArea, 0);
    renderer.DrawFrame(bars.data());
    ExpectFlat(Grab(), kWhiteArea, 0);

    // The next connection shows again.
    ASSERT_TRUE(renderer.CreateSurfaces(320, 240));
    renderer.DrawFrame(bars.data());
    ExpectColourBars(Grab(), kTolerance);
}

TEST_F(VideoView, ASecondConnectionWithAnotherSizeShowsItsPictures)
{
    Show(QSize(192, 144));
    ASSERT_TRUE(renderer.CreateSurfaces(320, 240));
    const auto bars = ColourBars(320, 240);
    renderer.DrawFrame(bars.data());
    ExpectColourBars(Grab(), kTolerance);

    // CreateSurfaces runs again for a new size, with no ReleaseSurfaces between. 64x48 in the
    // 192x144 view is an exact 3x scale, the factor handed to ExpectChecker.
    ASSERT_TRUE(renderer.CreateSurfaces(64, 48));
    const auto checker = test::Checker(64, 48);
    renderer.DrawFrame(checker.data());
    ExpectChecker(Grab(), 64, 48, 3, kTolerance);
}

TEST_F(VideoView, TheStreamThreadOnlyWakesThePainter)
{
    Show(QSize(320, 240));
    ASSERT_TRUE(renderer.CreateSurfaces(320, 240));
    PaintCounter counter;
    view->installEventFilter(&counter);
    QCoreApplication::processEvents();
    const int before = counter.paints.load();

    const auto bars = ColourBars(320, 240);
    const auto red = test::Flat(320, 240, test::kBars[5].yuv);
    // The 200 frames alternate red and bars: with i = 199 the loop ends on bars, so the extra red
    // draw makes red the final frame whatever the count.
    std::thread stream([&] {
        for (int i = 0; i < 200; ++i)
            renderer.DrawFrame(i % 2 ? bars.data() : red.data());
        renderer.DrawFrame(red.data());
    });
    // The join means every DrawFrame has returned before the UI thread handles any event.
    stream.join();
    // The repaints come from the queued wake-ups alone; nothing here asks for one.
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return counter.paints.load() > before; }));
    view->removeEventFilter(&counter);
    // Only the last frame may be shown, so the grab must be red throughout.
    ExpectFlat(Grab(), test::kBars[5].rgb, kTolerance);
}

}  // namespace
}  // namespace lv
