#include "ui/video/video_area_controls.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "base/trace.h"
#include "app/operator_messages.h"
#include "ui/video/video_display.h"
#include "video/png_file.h"
#include "video/renderer.h"
#include "video/stream_recorder.h"

namespace lv {

namespace {

constexpr int64_t kSecondNs = 1'000'000'000;
constexpr int kStatisticsEveryMs = 500;

const char* CodecName(int codec)
{
    switch (codec) {
    case 0: return "MPEG-4";
    case 1: return "H.264";
    default: return "no codec";
    }
}

}  // namespace

std::string StatisticsLine(const StreamFigures& stream, const DisplayFigures& display, bool recording,
                           double recordedSeconds)
{
    char line[256];
    if (stream.codec < 0) {
        std::snprintf(line, sizeof line, "no video");
    } else {
        int n = std::snprintf(line, sizeof line, "%s %d\u00d7%d \u00b7 %.1f fps \u00b7 %.2f Mbit/s \u00b7 shown %.1f/s",
                              CodecName(stream.codec), stream.width, stream.height, stream.framesPerSecond,
                              stream.bitsPerSecond / 1e6, display.picturesPerSecond);
        if (display.latencyMedianMs >= 0 && n > 0 && static_cast<size_t>(n) < sizeof line)
            n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " \u00b7 latency %.0f ms (max %.0f)",
                               display.latencyMedianMs, display.latencyMaxMs);
    }
    std::string text = line;
    if (recording) {
        const int seconds = static_cast<int>(recordedSeconds);
        char rec[48];
        std::snprintf(rec, sizeof rec, " \u00b7 REC %d:%02d", seconds / 60, seconds % 60);
        text += rec;
    }
    return text;
}

VideoAreaControls::VideoAreaControls(const AppContext& context, QWidget* area, CVideoRender& renderer,
                                     StreamRecorder& recorder, const StreamMeter& meter)
    : QObject(area),
      m_context(context),
      m_area(area),
      m_renderer(renderer),
      m_recorder(recorder),
      m_meter(meter),
      m_display(VideoDisplayOf(area)),
      m_overlay(new QLabel(area)),
      m_timer(new QTimer(this))
{
    m_dialog = [this](const QString& title, const QString& filter, const QString& suggested) {
        return QFileDialog::getSaveFileName(m_area->window(), title, suggested, filter);
    };
    m_overlay->setObjectName("VideoStatistics");
    m_overlay->setStyleSheet("QLabel { background: rgba(0, 0, 0, 150); color: white; padding: 3px 6px; }");
    m_overlay->move(6, 6);
    m_overlay->hide();
    m_timer->setInterval(kStatisticsEveryMs);
    connect(m_timer, &QTimer::timeout, this, [this] { UpdateStatistics(); });

    m_area->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_area, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = BuildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_area->mapToGlobal(at));
    });
}

QMenu* VideoAreaControls::BuildMenu()
{
    auto* menu = new QMenu(m_area);
    QAction* save = menu->addAction(QString::fromUtf8(kSavePictureText), this, [this] { SavePicture(); });
    save->setEnabled(static_cast<bool>(m_renderer.CurrentPicture()));
    menu->addAction(QString::fromUtf8(m_recorder.recording() ? kStopRecordingText : kStartRecordingText), this,
                    [this] { ToggleRecording(); });
    menu->addSeparator();
    QAction* statistics = menu->addAction(QString::fromUtf8(kShowStatisticsText));
    statistics->setCheckable(true);
    statistics->setChecked(statisticsShown());
    connect(statistics, &QAction::toggled, this, [this](bool shown) { SetStatisticsShown(shown); });
    return menu;
}

QString VideoAreaControls::ChoosePath(const QString& title, const QString& filter, const QString& stem,
                                      const char* suffix)
{
    const QString folder = QStandardPaths::writableLocation(QString(suffix) == "png" ? QStandardPaths::PicturesLocation
                                                                                      : QStandardPaths::MoviesLocation);
    const QString suggested = (folder.isEmpty() ? QString() : folder + "/") + stem + "-" +
                              QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss") + "." + suffix;
    QString path = m_dialog(title, filter, suggested);
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QString(".") + suffix;
    return path;
}

void VideoAreaControls::SavePicture()
{
    // Taken now: the picture on the screen when the operator asked, whatever comes meanwhile.
    const VideoPicture picture = m_renderer.CurrentPicture();
    if (!picture) {
        ShowMessage(m_context, "There is no picture to save.");
        return;
    }
    const QString path = ChoosePath("Save picture", "PNG pictures (*.png)", "lumivane", "png");
    if (path.isEmpty())
        return;
    const std::string file = path.toStdString();
    if (const std::string why = WritePng(file, picture); !why.empty()) {
        ShowMessage(m_context, "The picture was not saved: " + why);
        return;
    }
    Trace("Picture saved: %s (%dx%d)\n", file.c_str(), picture.width(), picture.height());
}

void VideoAreaControls::ToggleRecording()
{
    if (m_recorder.recording()) {
        if (const std::string why = m_recorder.Stop(); !why.empty())
            ShowMessage(m_context, "The recording ended early: " + why);
        UpdateStatistics();
        return;
    }
    const QString path =
        ChoosePath("Start recording", "Matroska video (*.mkv);;MP4 video (*.mp4)", "lumivane", "mkv");
    if (path.isEmpty())
        return;
    if (const std::string why = m_recorder.Start(path.toStdString()); !why.empty()) {
        ShowMessage(m_context, "The recording did not start: " + why);
        return;
    }
    UpdateStatistics();
}

void VideoAreaControls::SetStatisticsShown(bool shown)
{
    if (shown) {
        UpdateStatistics();
        m_overlay->show();
        m_overlay->raise();
        m_timer->start();
    } else {
        m_timer->stop();
        m_overlay->hide();
    }
}

bool VideoAreaControls::statisticsShown() const { return m_timer->isActive(); }

QString VideoAreaControls::statisticsText() const { return m_overlay->text(); }

void VideoAreaControls::UpdateStatistics()
{
    const int64_t now = MonotonicNs();
    const StreamFigures stream = m_meter.Over(now, kSecondNs);
    const DisplayFigures display = m_display ? m_display->displayMeter().Over(now, kSecondNs) : DisplayFigures{};
    const bool recording = m_recorder.recording();
    const double recorded = recording ? static_cast<double>(now - m_recorder.startedNs()) * 1e-9 : 0;
    m_overlay->setText(QString::fromStdString(StatisticsLine(stream, display, recording, recorded)));
    m_overlay->adjustSize();
}

}  // namespace lv
