// The GL view's lost device: moving the view to another top-level window makes Qt destroy its
// GL context and create a new one. Pictures drawn in between are dropped, the texture comes
// back at the last surface size, and the video continues.
#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QTest>

#include "ui/video/gl_video_view.h"
#include "video/renderer.h"
#include "view_checks.h"

namespace lv {
namespace {

constexpr int kTolerance = 6;

QImage Grab(GlVideoView& view) { return view.grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

void ShowIn(QWidget& window, GlVideoView& view, QSize size)
{
    window.resize(size);
    view.setGeometry(QRect(QPoint(0, 0), size));
    view.show();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
}

TEST(GlVideoViewContext, ARecreatedContextIsRebuiltAtTheLastSurfaceSize)
{
    CVideoRender renderer;
    QWidget first;
    QWidget second;
    auto* view = new GlVideoView(renderer, &first);
    ASSERT_EQ(renderer.Init(view), 1);
    ShowIn(first, *view, QSize(320, 240));

    ASSERT_TRUE(renderer.CreateSurfaces(320, 240));
    const auto bars = test::ColourBars(320, 240);
    renderer.DrawFrame(bars.data());
    test::ExpectColourBars(Grab(*view), kTolerance);
    ASSERT_EQ(view->contextsInitialised(), 1);
    ASSERT_EQ(view->pictureTextureSize(), QSize(320, 240));

    // The stream keeps drawing while the old context goes away; the view's own handler was
    // connected first, so by the time this one runs the renderer knows the device is lost.
    QObject::connect(
        view->context(), &QOpenGLContext::aboutToBeDestroyed, view,
        [&] {
            EXPECT_TRUE(renderer.IsDeviceLost());
            renderer.DrawFrame(bars.data());
        },
        Qt::DirectConnection);

    view->setParent(&second);
    ShowIn(second, *view, QSize(320, 240));
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return view->contextsInitialised() == 2; }));

    EXPECT_EQ(renderer.DroppedWhileLost(), 1u);
    EXPECT_FALSE(renderer.IsDeviceLost());
    EXPECT_EQ(view->pictureTextureSize(), QSize(320, 240));
    // The area was cleared with the old context, as after a disconnect.
    test::ExpectFlat(Grab(*view), {255, 255, 255}, 0);

    const auto checker = test::Checker(320, 240);
    renderer.DrawFrame(checker.data());
    test::ExpectChecker(Grab(*view), 320, 240, 1, kTolerance);

    // A new connection after the recovery still gets its own size.
    ASSERT_TRUE(renderer.CreateSurfaces(64, 48));
    const auto small = test::Checker(64, 48);
    renderer.DrawFrame(small.data());
    view->resize(320, 240);
    const QImage image = Grab(*view);
    EXPECT_EQ(view->pictureTextureSize(), QSize(64, 48));
    test::ExpectChecker(image.copy(0, 0, 320, 240), 64, 48, 5, kTolerance);
}

TEST(GlVideoViewContext, ALostContextBeforeAnySurfacesRecoversWithoutATexture)
{
    CVideoRender renderer;
    QWidget first;
    QWidget second;
    auto* view = new GlVideoView(renderer, &first);
    renderer.Init(view);
    ShowIn(first, *view, QSize(160, 120));
    view->setParent(&second);
    ShowIn(second, *view, QSize(160, 120));
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return view->contextsInitialised() == 2; }));
    EXPECT_FALSE(renderer.IsDeviceLost());
    EXPECT_TRUE(view->pictureTextureSize().isEmpty());
    test::ExpectFlat(Grab(*view), {255, 255, 255}, 0);
}

}  // namespace
}  // namespace lv
