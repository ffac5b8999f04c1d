// The video area's right-click menu: saving the current picture as PNG at its own size, starting
// and stopping a recording, and the statistics line.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>

#include <filesystem>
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
                                                      "Show statistics"}));
    ASSERT_TRUE(renderer.CreateSurfaces(320, 240));
    renderer.DrawFrame(test::ColourBars(320, 240).data());
    EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Save picture\u2026", "Start recording\u2026", "Show statistics"}));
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
    EXPECT_TRUE(messages.texts().empty());
    answer = "/nonexistent-folder/picture.png";
    controls->SavePicture();
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{"The picture was not saved: cannot write /nonexistent-folder/picture.png"}));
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
