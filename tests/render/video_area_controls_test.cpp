// The video area's right-click menu: saving the current picture as PNG at its own size, starting
// and stopping a recording, and the statistics line.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "message_recorder.h"
#include "planar_pictures.h"
#include "test_context.h"
#include "ui/video/video_area_controls.h"
#include "ui/video/video_view.h"
#include "video/renderer.h"
#include "video/stream_meter.h"
#include "video/stream_recorder.h"
#include "view_checks.h"

namespace lv {
namespace {

class TempName {
public:
    explicit TempName(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() / ("lumivane-area-" + std::to_string(::getpid()) + "-" + name))
    {
    }
    ~TempName()
    {
        std::error_code ec;
        for (const char* suffix : {"", ".png", ".mkv"})
            std::filesystem::remove(m_path.string() + suffix, ec);
    }
    std::string str() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

class VideoArea : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.reset(CreateVideoView(nullptr, renderer, VideoPath::Software));
        controls = new VideoAreaControls(TestContext(), view.get(), renderer, recorder, meter);
        controls->setSaveDialog([this](const QString& title, const QString& filter, const QString& suggested) {
            asked.push_back(title.toStdString() + " | " + filter.toStdString());
            suggestedPaths.push_back(suggested.toStdString());
            return QString::fromStdString(answer);
        });
    }
    // Runs the event loop until the pictures asked for are written and their results told.
    void WaitForSaves()
    {
        QElapsedTimer waited;
        waited.start();
        while (controls->savingPicture() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(controls->savingPicture()) << "the save never ended";
    }
    // Each entry with the key the menu shows for it: "Save picture…=Ctrl+S".
    std::vector<std::string> MenuKeys()
    {
        std::unique_ptr<QMenu> menu(controls->BuildMenu());
        std::vector<std::string> keys;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                keys.push_back(action->text().toStdString() + "=" + action->shortcut().toString().toStdString());
        return keys;
    }
    // The view shown in a window of its own, `host`, at a place inside it, that window active.
    void ShowInHost(QWidget& host)
    {
        host.resize(800, 600);
        view->setParent(&host);
        view->setGeometry(300, 0, 500, 400);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    std::vector<std::string> MenuTexts()
    {
        std::unique_ptr<QMenu> menu(controls->BuildMenu());
        std::vector<std::string> texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (disabled)"));
        return texts;
    }

    test::MessageRecorder messages;
    CVideoRender renderer;
    StreamRecorder recorder;
    StreamMeter meter;
    std::unique_ptr<QWidget> view;
    VideoAreaControls* controls = nullptr;   // a child of the view
    std::string answer;
    std::vector<std::string> asked;
    std::vector<std::string> suggestedPaths;
};

TEST_F(VideoArea, TheMenuOffersWhatCanBeDoneNow)
{
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Save picture\u2026 (disabled)", "Start recording\u2026",
                                                      "Full screen\tDouble-click", "Show statistics"}));
    ASSERT_TRUE(renderer.CreateSurfaces(320, 240));
    renderer.DrawFrame(test::ColourBars(320, 240).data());
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Save picture\u2026", "Start recording\u2026",
                                                      "Full screen\tDouble-click", "Show statistics"}));
}

// The picture the renderer has now, at its own size (not the area's), the name given a .png.
TEST_F(VideoArea, SavePictureWritesThePngOfTheCurrentPictureAtItsSize)
{
    view->resize(700, 300);
    ASSERT_TRUE(renderer.CreateSurfaces(320, 240));
    const auto barAt = [](int x) { return test::kBars[static_cast<size_t>(x / 40)].yuv; };
    renderer.DrawFrame(test::MakePlanar(
        PictureLayout::I420, 320, 240, [&](int x, int) { return barAt(x).y; },
        [&](int x, int) { return test::Chroma{barAt(x).u, barAt(x).v}; }));
    TempName file("saved");
    answer = file.str();
    controls->SavePicture();
    WaitForSaves();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Save picture | PNG pictures (*.png)");
    EXPECT_NE(suggestedPaths[0].find("lumivane-"), std::string::npos);
    EXPECT_TRUE(messages.texts().empty());
    const QImage saved(QString::fromStdString(file.str() + ".png"));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(320, 240));
    test::ExpectColourBars(saved.convertToFormat(QImage::Format_RGB32), 6);
}

TEST_F(VideoArea, SavePictureWithoutAPictureOrAPlaceSaysSo)
{
    controls->SavePicture();
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"There is no picture to save."}));
    EXPECT_TRUE(asked.empty());

    messages.clear();
    ASSERT_TRUE(renderer.CreateSurfaces(320, 240));
    renderer.DrawFrame(test::ColourBars(320, 240).data());
    answer = "";   // cancelled
    controls->SavePicture();
    EXPECT_FALSE(controls->savingPicture());
    EXPECT_TRUE(messages.texts().empty());
    answer = "/nonexistent-folder/picture.png";
    controls->SavePicture();
    WaitForSaves();
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{"The picture was not saved: cannot write /nonexistent-folder/picture.png"}));
}

// A 1080p picture of fine detail, which the PNG encoder takes long to compress.
VideoPicture Detailed1080p()
{
    return test::MakePlanar(
        PictureLayout::I420, 1920, 1080, [](int x, int y) { return static_cast<uint8_t>(16 + (x * 7 + y * 13 + x * y) % 220); },
        [](int x, int y) { return test::Chroma{static_cast<uint8_t>(64 + (x * 3 + y) % 128), static_cast<uint8_t>(64 + (x + y * 5) % 128)}; });
}

// The UI thread's own processor time, in nanoseconds.
qint64 UiThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct EventLoopGap {
    double wallMs = 0;   // the longest time between two turns of the loop
    double workMs = 0;   // the most processor time the UI thread spent between two turns
};

// How long the event loop went without turning while `work` ran inside it and until `done` said
// it had ended. The processor time the UI thread itself spent between two turns is what a job
// left on it costs; the wall time also holds the time a loaded machine did not run the thread.
EventLoopGap LongestEventLoopGap(const std::function<void()>& work, const std::function<bool()>& done)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 lastCpu = UiThreadCpuNs();
    EventLoopGap longest;
    bool started = false;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = UiThreadCpuNs();
        longest.wallMs = std::max(longest.wallMs, static_cast<double>(now - last) / 1e6);
        longest.workMs = std::max(longest.workMs, static_cast<double>(cpu - lastCpu) / 1e6);
        last = now;
        lastCpu = cpu;
        if (started && (done() || clock.elapsed() > 30000))
            loop.quit();
    });
    QTimer::singleShot(5, &loop, [&] {
        work();
        started = true;
    });
    tick.start();
    loop.exec();
    return longest;
}

// Saving a 1080p picture leaves the window responsive: the event loop never waits 50 ms while
// the PNG is made and written, and the file is the picture all the same.
TEST_F(VideoArea, SavingA1080pPictureNeverStallsTheEventLoop)
{
    ASSERT_TRUE(renderer.CreateSurfaces(1920, 1080));
    renderer.DrawFrame(Detailed1080p());
    TempName file("big");
    answer = file.str();
    const EventLoopGap gap =
        LongestEventLoopGap([&] { controls->SavePicture(); }, [&] { return !controls->savingPicture(); });
    EXPECT_FALSE(controls->savingPicture());
    std::printf("longest event-loop gap while saving: %.1f ms, %.1f ms of it the UI thread's work\n", gap.wallMs,
                gap.workMs);
    // Judged by the UI thread's own work between two turns: on a machine busy with other tests
    // the thread may wait longer than that for a processor, which no change here could mend.
    EXPECT_LT(gap.workMs, 50.0) << "the UI thread worked " << gap.workMs << " ms without turning the event loop";
    EXPECT_TRUE(messages.texts().empty());
    const QImage saved(QString::fromStdString(file.str() + ".png"));
    EXPECT_EQ(saved.size(), QSize(1920, 1080));
}

// The video area goes (the window closes) while a picture is still being written: the file is
// written whole, and the result, with nobody left to tell, is dropped.
TEST_F(VideoArea, ASaveInFlightWhenTheAreaGoesIsFinished)
{
    ASSERT_TRUE(renderer.CreateSurfaces(1920, 1080));
    renderer.DrawFrame(Detailed1080p());
    TempName file("closing");
    answer = file.str();
    controls->SavePicture();
    EXPECT_TRUE(controls->savingPicture());
    view.reset();
    controls = nullptr;
    renderer.ReleaseSurfaces();
    QCoreApplication::processEvents();
    const QImage saved(QString::fromStdString(file.str() + ".png"));
    EXPECT_EQ(saved.size(), QSize(1920, 1080));
    EXPECT_TRUE(messages.texts().empty());
}

// The menu names the keys and the gesture that do what its entries do.
TEST_F(VideoArea, TheMenuNamesTheKeys)
{
    EXPECT_EQ(MenuKeys(), (std::vector<std::string>{"Save picture\u2026=Ctrl+S", "Start recording\u2026=Ctrl+R",
                                                     "Full screen\tDouble-click=", "Show statistics="}));
    controls->SetFullScreen(true);
    EXPECT_EQ(MenuKeys()[2], "Leave full screen=Esc");
    controls->SetFullScreen(false);
    EXPECT_EQ(MenuKeys()[2], "Full screen\tDouble-click=");
}

// Ctrl+S saves the picture, Ctrl+R starts a recording and stops it, wherever the focus is in
// the window.
TEST_F(VideoArea, CtrlSSavesThePictureAndCtrlRStartsAndStopsRecording)
{
    QWidget host;
    ShowInHost(host);
    auto* field = new QLineEdit(&host);   // the focus elsewhere in the window
    field->setGeometry(0, 0, 200, 30);
    field->show();
    field->setFocus();

    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"There is no picture to save."}));
    messages.clear();
    ASSERT_TRUE(renderer.CreateSurfaces(320, 240));
    renderer.DrawFrame(test::ColourBars(320, 240).data());
    TempName picture("keyed");
    answer = picture.str();
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    WaitForSaves();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Save picture | PNG pictures (*.png)");
    EXPECT_EQ(QImage(QString::fromStdString(picture.str() + ".png")).size(), QSize(320, 240));

    TempName recording("keyed-recording");
    answer = recording.str();
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(recorder.recording());
    EXPECT_EQ(asked.back(), "Start recording | Matroska video (*.mkv);;MP4 video (*.mp4)");
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(messages.texts().empty());
    view->setParent(nullptr);   // the fixture's again
}

// A double click on the video makes it fill the screen; Esc, or another double click, puts it
// back where it was in its window.
TEST_F(VideoArea, ADoubleClickGoesFullScreenAndEscLeavesIt)
{
    QWidget host;
    ShowInHost(host);
    const auto settled = [&](bool full) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000 &&
               (host.isFullScreen() != full || (full && view->geometry() != host.rect())))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    QTest::keyClick(&host, Qt::Key_Escape);   // not full screen: Esc does nothing
    EXPECT_FALSE(controls->fullScreen());

    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_TRUE(controls->fullScreen());
    settled(true);
    EXPECT_TRUE(host.isFullScreen());
    EXPECT_EQ(view->geometry(), host.rect());

    QTest::keyClick(&host, Qt::Key_Escape);
    EXPECT_FALSE(controls->fullScreen());
    settled(false);
    EXPECT_FALSE(host.isFullScreen());
    EXPECT_EQ(view->geometry(), QRect(300, 0, 500, 400));

    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_TRUE(controls->fullScreen());
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_FALSE(controls->fullScreen());
    settled(false);
    EXPECT_EQ(view->geometry(), QRect(300, 0, 500, 400));
    view->setParent(nullptr);
}

TEST_F(VideoArea, RecordingStartsAndStopsFromTheMenu)
{
    TempName file("recording");
    answer = file.str();
    controls->ToggleRecording();
    ASSERT_TRUE(recorder.recording()) << testing::PrintToString(messages.texts());
    EXPECT_EQ(asked.back(), "Start recording | Matroska video (*.mkv);;MP4 video (*.mp4)");
    EXPECT_EQ(recorder.path(), file.str() + ".mkv");
    EXPECT_EQ(MenuTexts()[1], "Stop recording");
    controls->ToggleRecording();
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(MenuTexts()[1], "Start recording\u2026");
    EXPECT_TRUE(messages.texts().empty());

    answer = "/nonexistent-folder/recording.mkv";
    controls->ToggleRecording();
    EXPECT_FALSE(recorder.recording());
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0].rfind("The recording did not start: cannot write /nonexistent-folder/recording.mkv", 0),
              0u);
}

TEST_F(VideoArea, TheStatisticsLineShowsTheStreamAndComesAndGoes)
{
    controls->SetStatisticsShown(true);
    EXPECT_TRUE(controls->statisticsShown());
    EXPECT_EQ(controls->statisticsText().toStdString(), "no video");
    // 25 frames of 20 kB in the last second.
    const int64_t now = MonotonicNs();
    std::vector<uint8_t> bytes(20000);
    for (int i = 0; i < 25; ++i)
        meter.OnVideoFrame({bytes.data(), bytes.size(), i == 0, 1, 640, 480, now - (24 - i) * 40'000'000LL});
    controls->SetStatisticsShown(true);
    const std::string text = controls->statisticsText().toStdString();
    EXPECT_EQ(text.rfind("H.264 640\u00d7480 \u00b7 ", 0), 0u) << text;
    EXPECT_NE(text.find("4.00 Mbit/s"), std::string::npos) << text;
    controls->SetStatisticsShown(false);
    EXPECT_FALSE(controls->statisticsShown());
}

TEST(StatisticsLine, SaysWhatTheStreamAndTheDisplayDo)
{
    const struct {
        StreamFigures stream;
        DisplayFigures display;
        bool recording;
        double seconds;
        const char* line;
    } cases[] = {
        {{}, {}, false, 0, "no video"},
        {{25, 4'150'000, 1, 1920, 1080, 1}, {24.5, 6.2, 11.8}, false, 0,
         "H.264 1920\u00d71080 \u00b7 25.0 fps \u00b7 4.15 Mbit/s \u00b7 shown 24.5/s \u00b7 latency 6 ms (max 12)"},
        {{12.5, 2'000'000, 0, 640, 480, 1}, {12.5, -1, -1}, true, 75.4,
         "MPEG-4 640\u00d7480 \u00b7 12.5 fps \u00b7 2.00 Mbit/s \u00b7 shown 12.5/s \u00b7 REC 1:15"},
        {{}, {}, true, 3, "no video \u00b7 REC 0:03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(StatisticsLine(c.stream, c.display, c.recording, c.seconds), c.line);
    }
}

}  // namespace
}  // namespace lv
