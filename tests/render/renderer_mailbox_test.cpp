// The renderer's hand-over from the stream thread to the display, without any display: a fake
// target counts the wake-ups and the test plays the painter by calling TakePicture.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include "video/renderer.h"

namespace lv {
namespace {

// The counters are atomic because DrawFrame, and with it pictureReady, also runs on a separate
// stream thread in the concurrency tests below.
class FakeTarget : public RenderTarget {
public:
    void pictureReady() override { ready.fetch_add(1); }
    void surfacesReleased() override { released.fetch_add(1); }
    std::atomic<int> ready{0};
    std::atomic<int> released{0};
};

std::vector<uint8_t> Filled(int width, int height, uint8_t value)
{
    // Two bytes per pixel, as in packed YUYV: 16 x 2 gives 64 bytes.
    return std::vector<uint8_t>(static_cast<size_t>(width) * 2 * height, value);
}

// Every sample of a packed picture, row by row.
template <typename Check>
bool EverySample(const VideoPicture& picture, Check&& check)
{
    // An empty or non-packed picture fails the check, so a test cannot pass without any samples
    // being looked at.
    if (!picture || picture.layout() != PictureLayout::Yuyv)
        return false;
    for (int y = 0; y < picture.height(); ++y) {
        // Rows are stepped by the stride, which may exceed width * 2. The index handed to check is
        // the packed position with the padding left out.
        const uint8_t* row = picture.plane(0) + static_cast<size_t>(y) * picture.stride(0);
        for (int i = 0; i < picture.width() * 2; ++i)
            if (!check(row[i], static_cast<size_t>(y) * picture.width() * 2 + i))
                return false;
    }
    return true;
}

bool AllBytes(const ShownPicture& shown, uint8_t value)
{
    return EverySample(shown.picture, [&](uint8_t sample, size_t) { return sample == value; });
}

class RendererMailbox : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(renderer.Init(&target), 1); }
    FakeTarget target;
    CVideoRender renderer;
};

TEST(RendererInit, NeedsATarget)
{
    FakeTarget target;
    CVideoRender renderer;
    // Init refuses a null target with -1, and the same renderer still accepts a real target
    // afterwards.
    EXPECT_EQ(renderer.Init(nullptr), -1);
    EXPECT_EQ(renderer.Init(&target), 1);
}

struct SizeCase {
    int width, height;
    bool accepted;
};

TEST_F(RendererMailbox, CreateSurfacesAcceptsOnlyPicturesTheStreamBufferHolds)
{
    // Zero and negative sizes, odd widths (321, 1922) and sizes above 1920 x 1080 are refused. A
    // width of 2 with a height of 1 is accepted.
    const SizeCase cases[] = {
        {320, 240, true},   {1920, 1080, true}, {2, 1, true},        {1280, 720, true},
        {0, 240, false},    {320, 0, false},    {-2, 10, false},     {10, -2, false},
        {321, 240, false},  {1922, 1080, false}, {1920, 1082, false}, {65534, 65534, false},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // Each case starts from a valid 16 x 2 set of surfaces, so a refusal shows as
        // LastSurfaceWidth staying at 16.
        ASSERT_TRUE(renderer.CreateSurfaces(16, 2));
        EXPECT_EQ(renderer.CreateSurfaces(c.width, c.height), c.accepted);
        const int expectedWidth = c.accepted ? c.width : 16;
        EXPECT_EQ(renderer.LastSurfaceWidth(), expectedWidth);
        // A refused size leaves no surfaces behind: nothing is drawn until the next success.
        const int ready = target.ready.load();
        // The source is sized for 1920 x 1080, so it holds enough bytes for every accepted size.
        const auto picture = Filled(1920, 1080, 7);
        renderer.DrawFrame(picture.data());
        EXPECT_EQ(target.ready.load(), ready + (c.accepted ? 1 : 0));
        // A refused size shows no new picture; the area keeps what it showed before.
        EXPECT_EQ(renderer.TakePicture().isNew, c.accepted);
    }
}

TEST_F(RendererMailbox, DrawFrameBeforeCreateSurfacesShowsNothing)
{
    const auto picture = Filled(16, 2, 1);
    renderer.DrawFrame(picture.data());
    // Pictures drawn before any CreateSurfaces, and null pictures, wake nobody.
    EXPECT_EQ(target.ready.load(), 0);
    EXPECT_FALSE(renderer.TakePicture().picture);
    renderer.DrawFrame(nullptr);
    EXPECT_EQ(target.ready.load(), 0);
}

TEST_F(RendererMailbox, NewestPictureWinsAndTheDisplayIsWokenOncePerTake)
{
    ASSERT_TRUE(renderer.CreateSurfaces(16, 2));
    for (uint8_t value : {1, 2, 3})
        renderer.DrawFrame(Filled(16, 2, value).data());
    // Three draws before any take produce a single wake-up, and the take that follows gets the
    // third picture.
    EXPECT_EQ(target.ready.load(), 1);

    ShownPicture shown = renderer.TakePicture();
    ASSERT_TRUE(shown.picture);
    EXPECT_TRUE(shown.isNew);
    EXPECT_EQ(shown.picture.width(), 16);
    EXPECT_EQ(shown.picture.height(), 2);
    EXPECT_TRUE(AllBytes(shown, 3));

    // A repaint without a new picture shows the same one again.
    shown = renderer.TakePicture();
    EXPECT_FALSE(shown.isNew);
    EXPECT_TRUE(AllBytes(shown, 3));

    renderer.DrawFrame(Filled(16, 2, 4).data());
    // Once the display has taken a picture, the next draw wakes it again, bringing the count to 2.
    EXPECT_EQ(target.ready.load(), 2);
    shown = renderer.TakePicture();
    EXPECT_TRUE(shown.isNew);
    EXPECT_TRUE(AllBytes(shown, 4));
}

TEST_F(RendererMailbox, DrawFrameCopiesThePicture)
{
    ASSERT_TRUE(renderer.CreateSurfaces(16, 2));
    auto picture = Filled(16, 2, 5);
    renderer.DrawFrame(picture.data());
    // The stream decodes the next picture into the same buffer right away.
    std::fill(picture.begin(), picture.end(), 9);
    const ShownPicture shown = renderer.TakePicture();
    // A different plane address and the old value 5 show that the renderer kept its own copy of
    // the bytes.
    EXPECT_NE(shown.picture.plane(0), picture.data());
    EXPECT_TRUE(AllBytes(shown, 5));
}

// The stream's pictures go through by reference: the display gets the decoder's own buffers.
TEST_F(RendererMailbox, APictureIsHandedOverByReference)
{
    ASSERT_TRUE(renderer.CreateSurfaces(16, 2));
    const VideoPicture picture = VideoPicture::CopyYuyv(Filled(16, 2, 6).data(), 16, 2);
    renderer.DrawFrame(picture);
    const ShownPicture shown = renderer.TakePicture();
    // Same serial and same plane address: the VideoPicture overload of DrawFrame passes the
    // picture on without copying its bytes.
    EXPECT_EQ(shown.picture.serial(), picture.serial());
    EXPECT_EQ(shown.picture.plane(0), picture.plane(0));
}

// A frame of the test's own, filled with one value, whose buffer the test keeps a reference to.
AVFrame* OwnFrame(uint8_t value)
{
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUYV422;
    frame->width = 16;
    frame->height = 2;
    // An alignment of 1 keeps the row at 32 bytes for 16 x 2 YUYV, so linesize * 2 covers both
    // rows.
    av_frame_get_buffer(frame, 1);
    std::memset(frame->data[0], value, static_cast<size_t>(frame->linesize[0]) * 2);
    return frame;
}

// A display that does not come round drops pictures, newest wins, and lets go of each one it
// will never show, so the decoder can take its buffers back.
TEST_F(RendererMailbox, ASlowDisplaySkipsPicturesAndLetsThemGo)
{
    ASSERT_TRUE(renderer.CreateSurfaces(16, 2));
    std::vector<AVFrame*> frames;
    uint64_t lastSerial = 0;
    for (uint8_t value = 1; value <= 5; ++value) {
        frames.push_back(OwnFrame(value));
        // The clone shares the buffer with the test's frame. Adopt takes its own reference, so the
        // clone itself is freed right away.
        AVFrame* handed = av_frame_clone(frames.back());
        VideoPicture picture = VideoPicture::Adopt(handed);
        av_frame_free(&handed);
        lastSerial = picture.serial();
        renderer.DrawFrame(std::move(picture));
    }
    EXPECT_EQ(target.ready.load(), 1);
    // Five pictures were drawn with no take between them, so the four that were replaced count as
    // skipped.
    EXPECT_EQ(renderer.SkippedByDisplay(), 4u);
    for (size_t i = 0; i + 1 < frames.size(); ++i)
        EXPECT_EQ(av_buffer_get_ref_count(frames[i]->buf[0]), 1) << "picture " << i << " is still held";
    EXPECT_EQ(av_buffer_get_ref_count(frames.back()->buf[0]), 2);
    // The same picture again (a frame that brought none) is no skipped picture.
    renderer.DrawFrame(renderer.CurrentPicture());
    EXPECT_EQ(renderer.SkippedByDisplay(), 4u);
    const ShownPicture shown = renderer.TakePicture();
    EXPECT_EQ(shown.picture.serial(), lastSerial);
    EXPECT_TRUE(AllBytes(shown, 5));
    for (AVFrame*& frame : frames)
        av_frame_free(&frame);
}

TEST_F(RendererMailbox, TheCurrentPictureIsTheNewestHandedOver)
{
    // Before anything is drawn there is no current picture. Each new picture gets a nonzero
    // serial, a take leaves the current picture unchanged, and ReleaseSurfaces clears it.
    EXPECT_FALSE(renderer.CurrentPicture());
    ASSERT_TRUE(renderer.CreateSurfaces(16, 2));
    renderer.DrawFrame(Filled(16, 2, 1).data());
    const uint64_t first = renderer.CurrentPicture().serial();
    EXPECT_NE(first, 0u);
    renderer.TakePicture();
    EXPECT_EQ(renderer.CurrentPicture().serial(), first);
    renderer.DrawFrame(Filled(16, 2, 2).data());
    EXPECT_NE(renderer.CurrentPicture().serial(), first);
    renderer.ReleaseSurfaces();
    EXPECT_FALSE(renderer.CurrentPicture());
}

TEST_F(RendererMailbox, ReleaseSurfacesClearsTheAreaAndStopsDrawing)
{
    ASSERT_TRUE(renderer.CreateSurfaces(16, 2));
    renderer.DrawFrame(Filled(16, 2, 1).data());
    ASSERT_TRUE(renderer.TakePicture().picture);
    renderer.DrawFrame(Filled(16, 2, 2).data());   // pending, never shown

    renderer.ReleaseSurfaces();
    // ReleaseSurfaces tells the target once, and the pending picture 2 is dropped along with the
    // shown one.
    EXPECT_EQ(target.released.load(), 1);
    EXPECT_FALSE(renderer.TakePicture().picture);

    const int ready = target.ready.load();
    renderer.DrawFrame(Filled(16, 2, 3).data());
    // After a release, pictures are ignored without a wake-up until CreateSurfaces is called
    // again.
    EXPECT_EQ(target.ready.load(), ready);
    EXPECT_FALSE(renderer.TakePicture().picture);

    // The next connection's pictures appear after its CreateSurfaces.
    ASSERT_TRUE(renderer.CreateSurfaces(16, 2));
    renderer.DrawFrame(Filled(16, 2, 4).data());
    EXPECT_TRUE(AllBytes(renderer.TakePicture(), 4));
}

TEST_F(RendererMailbox, ReleaseThenCreateBeforeAnyPaintStillClears)
{
    ASSERT_TRUE(renderer.CreateSurfaces(16, 2));
    renderer.DrawFrame(Filled(16, 2, 1).data());
    ASSERT_TRUE(renderer.TakePicture().picture);
    renderer.ReleaseSurfaces();
    ASSERT_TRUE(renderer.CreateSurfaces(16, 2));
    // Creating new surfaces straight after a release does not bring back the picture shown before
    // the release.
    EXPECT_FALSE(renderer.TakePicture().picture);
}

TEST_F(RendererMailbox, ANewSizeReplacesTheSurfacesAtTheNextPicture)
{
    ASSERT_TRUE(renderer.CreateSurfaces(16, 2));
    renderer.DrawFrame(Filled(16, 2, 1).data());
    ASSERT_TRUE(renderer.TakePicture().picture);

    ASSERT_TRUE(renderer.CreateSurfaces(32, 4));
    // Until a picture of the new size arrives, the area keeps what it showed.
    ShownPicture shown = renderer.TakePicture();
    EXPECT_FALSE(shown.isNew);
    EXPECT_EQ(shown.picture.width(), 16);
    EXPECT_TRUE(AllBytes(shown, 1));

    renderer.DrawFrame(Filled(32, 4, 2).data());
    shown = renderer.TakePicture();
    EXPECT_TRUE(shown.isNew);
    EXPECT_EQ(shown.picture.width(), 32);
    EXPECT_EQ(shown.picture.height(), 4);
    EXPECT_TRUE(AllBytes(shown, 2));
}

TEST_F(RendererMailbox, PicturesAreDroppedWhileTheDeviceIsLost)
{
    ASSERT_TRUE(renderer.CreateSurfaces(16, 2));
    renderer.DrawFrame(Filled(16, 2, 1).data());
    ASSERT_TRUE(renderer.TakePicture().picture);
    renderer.DrawFrame(Filled(16, 2, 2).data());   // pending when the device goes

    renderer.DeviceLost();
    EXPECT_TRUE(renderer.IsDeviceLost());
    // Losing the device discards both the shown picture and the pending one.
    EXPECT_FALSE(renderer.TakePicture().picture);
    const int ready = target.ready.load();
    renderer.DrawFrame(Filled(16, 2, 3).data());
    renderer.DrawFrame(Filled(16, 2, 4).data());
    // Both pictures drawn while the device is lost are counted as dropped, and neither wakes the
    // display.
    EXPECT_EQ(renderer.DroppedWhileLost(), 2u);
    EXPECT_EQ(target.ready.load(), ready);

    // The display rebuilds at the last surface size; neither the pending nor the dropped
    // pictures reappear.
    EXPECT_EQ(renderer.LastSurfaceWidth(), 16);
    EXPECT_EQ(renderer.LastSurfaceHeight(), 2);
    renderer.DeviceRestored();
    EXPECT_FALSE(renderer.IsDeviceLost());
    EXPECT_FALSE(renderer.TakePicture().picture);

    renderer.DrawFrame(Filled(16, 2, 5).data());
    EXPECT_EQ(target.ready.load(), ready + 1);
    const ShownPicture shown = renderer.TakePicture();
    EXPECT_TRUE(shown.isNew);
    EXPECT_TRUE(AllBytes(shown, 5));
}

TEST_F(RendererMailbox, ADetachedTargetIsNeverCalled)
{
    FakeTarget other;
    // Detaching a target that is not attached is ignored, so the real target still receives the
    // wake-up.
    renderer.Detach(&other);   // not ours: no effect
    ASSERT_TRUE(renderer.CreateSurfaces(16, 2));
    renderer.DrawFrame(Filled(16, 2, 1).data());
    EXPECT_EQ(target.ready.load(), 1);

    // After Detach, neither drawing nor ReleaseSurfaces reaches the target any more.
    renderer.Detach(&target);
    renderer.TakePicture();
    renderer.DrawFrame(Filled(16, 2, 2).data());
    renderer.ReleaseSurfaces();
    EXPECT_EQ(target.ready.load(), 1);
    EXPECT_EQ(target.released.load(), 0);
}

TEST(RendererTeardown, ReleasesTheSurfacesOfAnAttachedTarget)
{
    FakeTarget target;
    {
        CVideoRender renderer;
        renderer.Init(&target);
        ASSERT_TRUE(renderer.CreateSurfaces(16, 2));
    }
    // Destroying the renderer while a target is attached and surfaces exist calls surfacesReleased
    // once.
    EXPECT_EQ(target.released.load(), 1);
}

// Each picture carries its serial in the first four bytes and the serial's low byte everywhere
// else, so a torn picture (half old, half new) or one shown out of order shows up.
std::vector<uint8_t> Numbered(int width, int height, uint32_t serial)
{
    auto picture = Filled(width, height, static_cast<uint8_t>(serial));
    // The serial is copied in native byte order over the fill. For serial 300, every other byte is
    // 300 mod 256 = 44.
    std::memcpy(picture.data(), &serial, sizeof serial);
    return picture;
}

bool Intact(const ShownPicture& shown, uint32_t& serial)
{
    if (!shown.picture)
        return false;
    std::memcpy(&serial, shown.picture.plane(0), sizeof serial);
    // The first four positions hold the serial itself and are not compared with the fill byte.
    return EverySample(shown.picture,
                       [&](uint8_t sample, size_t at) { return at < sizeof serial || sample == static_cast<uint8_t>(serial); });
}

TEST_F(RendererMailbox, TheDisplayNeverSeesATornOrOlderPicture)
{
    constexpr int kWidth = 320, kHeight = 240;
    constexpr uint32_t kPictures = 3000;
    ASSERT_TRUE(renderer.CreateSurfaces(kWidth, kHeight));
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::thread stream([&] {
        // The stream thread waits for the start flag so that the painter loop below is already
        // running when drawing begins.
        while (!started.load())
            std::this_thread::yield();
        for (uint32_t serial = 1; serial <= kPictures; ++serial) {
            const auto picture = Numbered(kWidth, kHeight, serial);
            renderer.DrawFrame(picture.data());
        }
        done.store(true);
    });

    uint32_t last = 0;
    int taken = 0;
    bool ok = true;
    started.store(true);
    while (!done.load() && ok) {
        const ShownPicture shown = renderer.TakePicture();
        // Repeats of a picture that was already checked are skipped; only new pictures are tested.
        if (!shown.picture || !shown.isNew)
            continue;
        uint32_t serial = 0;
        // Serials must rise strictly, so an older picture shown after a newer one ends the loop.
        ok = Intact(shown, serial) && serial > last;
        last = serial;
        ++taken;
    }
    stream.join();
    EXPECT_TRUE(ok) << "picture " << last;
    EXPECT_GT(taken, 0);

    // After the stream thread has finished, one more take must return the final picture, 3000,
    // intact.
    const ShownPicture shown = renderer.TakePicture();
    ASSERT_TRUE(shown.picture);
    uint32_t serial = 0;
    EXPECT_TRUE(Intact(shown, serial));
    EXPECT_EQ(serial, kPictures);
}

TEST_F(RendererMailbox, DisconnectWhileTheStreamDrawsIsSafe)
{
    constexpr int kWidth = 64, kHeight = 16;
    std::atomic<bool> stop{false};
    std::thread stream([&] {
        for (uint32_t serial = 1; !stop.load(); ++serial) {
            // Serials 1, 101, 201 and so on recreate the surfaces, as a new connection would.
            if (serial % 100 == 1)
                renderer.CreateSurfaces(kWidth, kHeight);   // a reconnect
            const auto picture = Numbered(kWidth, kHeight, serial);
            renderer.DrawFrame(picture.data());
        }
    });
    bool ok = true;
    // Surfaces are released every 50 rounds, and the device is lost and restored every 300, both
    // first at round 0. Only wholeness is checked, not order, because releases can drop pictures
    // at any time.
    for (int round = 0; round < 2000 && ok; ++round) {
        const ShownPicture shown = renderer.TakePicture();
        uint32_t serial = 0;
        if (shown.picture)
            ok = Intact(shown, serial);
        if (round % 50 == 0)
            renderer.ReleaseSurfaces();
        if (round % 300 == 0) {
            renderer.DeviceLost();
            renderer.DeviceRestored();
        }
    }
    stop.store(true);
    stream.join();
    EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace lv
