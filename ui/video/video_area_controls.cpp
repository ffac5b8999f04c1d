/*
 * Connects the video area's right-click menu, window shortcuts, double-click full screen and
 * statistics overlay to the renderer, recorder, meters and picture saver. The constructor creates
 * three window-wide actions and an event filter. BuildMenu makes fresh entries on each right click
 * that call the same methods and copy those actions' keys. Saving and recording both get their
 * file through ChoosePath, whose dialog tests can replace. Full screen leaves the area in its
 * window and stretches it over the window, kept in step by a filter on the window. A half-second
 * timer refreshes the overlay, and whether that timer runs is what statisticsShown reports.
 */
#include "ui/video/video_area_controls.h"

#include <QAction>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include "base/trace.h"
#include "app/operator_messages.h"
#include "ui/video/video_display.h"
#include "video/renderer.h"
#include "video/stream_recorder.h"

namespace lv {

namespace {

// One second in nanoseconds: the span over which both meters' figures are taken.
constexpr int64_t kSecondNs = 1'000'000'000;
constexpr int kStatisticsEveryMs = 500;

// Any codec number other than 0 or 1, negative ones included, gives "no codec".
const char* CodecName(int codec)
{
    switch (codec) {
    case 0: return "MPEG-4";
    case 1: return "H.264";
    default: return "no codec";
    }
}

}  // namespace

// A negative codec gives just "no video". Otherwise, for example, H.264 at 1920×1080, 25 fps and 4
// 000 000 bit/s starts "H.264 1920×1080 · 25.0 fps · 4.00 Mbit/s · shown …".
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
        // Latency is appended only when a median is known (non-negative) and the first snprintf
        // neither failed nor was cut short, so line + n stays inside the buffer; snprintf
        // truncates anything longer.
        if (display.latencyMedianMs >= 0 && n > 0 && static_cast<size_t>(n) < sizeof line)
            n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " \u00b7 latency %.0f ms (max %.0f)",
                               display.latencyMedianMs, display.latencyMaxMs);
    }
    std::string text = line;
    if (recording) {
        // Whole seconds shown as minutes and two-digit seconds: 125.7 s becomes "REC 2:05".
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
    // The default dialog opens over the area's top-level window; setSaveDialog replaces it.
    m_dialog = [this](const QString& title, const QString& filter, const QString& suggested) {
        return QFileDialog::getSaveFileName(m_area->window(), title, suggested, filter);
    };
    m_overlay->setObjectName("VideoStatistics");
    m_overlay->setStyleSheet("QLabel { background: rgba(0, 0, 0, 150); color: white; padding: 3px 6px; }");
    // Top-left corner of the area; hidden until statistics are asked for.
    m_overlay->move(6, 6);
    m_overlay->hide();
    m_timer->setInterval(kStatisticsEveryMs);
    connect(m_timer, &QTimer::timeout, this, [this] { UpdateStatistics(); });

    // Window shortcuts: they work wherever the focus is in the area's window (the panels have
    // no use for these keys), full screen included.
    m_saveAction = new QAction(QString::fromUtf8(kSavePictureText), this);
    m_saveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(m_saveAction, &QAction::triggered, this, [this] { SavePicture(); });
    m_recordAction = new QAction(QString::fromUtf8(kStartRecordingText), this);
    m_recordAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(m_recordAction, &QAction::triggered, this, [this] { ToggleRecording(); });
    m_leaveFullScreenAction = new QAction(QString::fromUtf8(kLeaveFullScreenText), this);
    m_leaveFullScreenAction->setShortcut(QKeySequence(Qt::Key_Escape));
    m_leaveFullScreenAction->setEnabled(false);
    connect(m_leaveFullScreenAction, &QAction::triggered, this, [this] { SetFullScreen(false); });
    // The keys work because the actions are added to the area with a window-wide shortcut context.
    // The Esc action stays disabled outside full screen, so Esc does nothing here then.
    for (QAction* action : {m_saveAction, m_recordAction, m_leaveFullScreenAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        m_area->addAction(action);
    }
    // This filter on the area is how eventFilter sees its double clicks.
    m_area->installEventFilter(this);

    m_area->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_area, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = BuildMenu();
        // Each right click builds a new menu, which is deleted when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_area->mapToGlobal(at));
    });
}

QMenu* VideoAreaControls::BuildMenu()
{
    auto* menu = new QMenu(m_area);
    // The menu's own entries, each showing the key of the area's action that does the same.
    QAction* save = menu->addAction(QString::fromUtf8(kSavePictureText), this, [this] { SavePicture(); });
    save->setShortcut(m_saveAction->shortcut());
    // Greyed out when the renderer has no current picture, the same test SavePicture makes.
    save->setEnabled(static_cast<bool>(m_renderer.CurrentPicture()));
    QAction* record = menu->addAction(QString::fromUtf8(m_recorder.recording() ? kStopRecordingText : kStartRecordingText),
                                      this, [this] { ToggleRecording(); });
    record->setShortcut(m_recordAction->shortcut());
    if (m_fullScreen) {
        QAction* leave = menu->addAction(QString::fromUtf8(kLeaveFullScreenText), this, [this] { SetFullScreen(false); });
        leave->setShortcut(m_leaveFullScreenAction->shortcut());
    } else {
        menu->addAction(QString::fromUtf8(kFullScreenText), this, [this] { SetFullScreen(true); });
    }
    menu->addSeparator();
    QAction* statistics = menu->addAction(QString::fromUtf8(kShowStatisticsText));
    statistics->setCheckable(true);
    // The check mark mirrors whether the timer runs; toggling it starts or stops the timer through
    // SetStatisticsShown.
    statistics->setChecked(statisticsShown());
    connect(statistics, &QAction::toggled, this, [this](bool shown) { SetStatisticsShown(shown); });
    return menu;
}

QString VideoAreaControls::ChoosePath(const QString& title, const QString& filter, const QString& stem,
                                      const char* suffix)
{
    // A "png" suffix suggests the pictures folder and any other suffix the movies folder. With no
    // such folder, the suggestion is a bare file name.
    const QString folder = QStandardPaths::writableLocation(QString(suffix) == "png" ? QStandardPaths::PicturesLocation
                                                                                      : QStandardPaths::MoviesLocation);
    // For example, stem "lumivane" and suffix "png" give "<folder>/lumivane-yyyyMMdd-HHmmss.png"
    // with the current local time filled in.
    const QString suggested = (folder.isEmpty() ? QString() : folder + "/") + stem + "-" +
                              QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss") + "." + suffix;
    QString path = m_dialog(title, filter, suggested);
    // A name without any suffix gets the default one, so "clip" becomes "clip.mkv". A name with
    // another suffix, such as "clip.mp4", is kept as it is.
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
    // The callback captures the path and size by value, so it does not depend on this call's
    // locals.
    const std::string file = path.toStdString();
    const int width = picture.width();
    const int height = picture.height();
    // The saver's results never outlive this object: its destructor drops the undelivered.
    m_saver.Save(picture, file, [this, file, width, height](const std::string& why) {
        // An empty reason means the file was written.
        if (!why.empty()) {
            ShowMessage(m_context, "The picture was not saved: " + why);
            return;
        }
        Trace("Picture saved: %s (%dx%d)\n", file.c_str(), width, height);
    });
}

void VideoAreaControls::ToggleRecording()
{
    if (m_recorder.recording()) {
        // Stop returns why a recording ended early, or an empty text. The overlay is refreshed at
        // once so "REC" disappears without waiting for the timer.
        if (const std::string why = m_recorder.Stop(); !why.empty())
            ShowMessage(m_context, "The recording ended early: " + why);
        UpdateStatistics();
        return;
    }
    const QString path =
        ChoosePath("Start recording", "Matroska video (*.mkv);;MP4 video (*.mp4)", "lumivane", "mkv");
    if (path.isEmpty())
        return;
    // Start returns an empty text on success, otherwise the reason shown to the operator.
    if (const std::string why = m_recorder.Start(path.toStdString()); !why.empty()) {
        ShowMessage(m_context, "The recording did not start: " + why);
        return;
    }
    // Refreshed at once so the REC counter appears without waiting up to 500 ms.
    UpdateStatistics();
}

void VideoAreaControls::SetStatisticsShown(bool shown)
{
    if (shown) {
        // The text is filled before showing, so the label never appears empty or stale. Raising
        // keeps it above its sibling widgets.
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

void VideoAreaControls::SetFullScreen(bool fullScreen)
{
    // Repeated requests do nothing, so the saved geometry and state are never overwritten with
    // full-screen values.
    if (fullScreen == m_fullScreen)
        return;
    QWidget* window = m_area->window();
    m_fullScreen = fullScreen;
    m_leaveFullScreenAction->setEnabled(fullScreen);
    if (fullScreen) {
        // The area stays where it is in the widget tree (an OpenGL view keeps its context):
        // its window goes full screen and the area covers the whole of it.
        m_normalGeometry = m_area->geometry();
        // Saved so that leaving full screen restores, for example, a maximized window.
        m_normalState = window->windowState();
        // If the area is itself the window, nothing needs placing. Otherwise the window is
        // filtered for resizes, and the area is raised over its siblings so it covers them.
        if (window != m_area) {
            window->installEventFilter(this);
            m_area->raise();
        }
        // The minimized and maximized flags are cleared before the full-screen flag is added.
        window->setWindowState((m_normalState & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | Qt::WindowFullScreen);
        if (window != m_area)
            m_area->setGeometry(window->rect());
        Trace("Video: full screen\n");
        return;
    }
    // If no filter was installed because the area is its own window, removing it has no effect.
    window->removeEventFilter(this);
    // Restores the saved state without the full-screen flag, so a window that was maximized comes
    // back maximized.
    window->setWindowState(m_normalState & ~Qt::WindowFullScreen);
    if (window != m_area)
        m_area->setGeometry(m_normalGeometry);
    Trace("Video: full screen left\n");
}

bool VideoAreaControls::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        SetFullScreen(!m_fullScreen);
        // Returning true consumes the double click so the view never sees it.
        return true;
    }
    // The window reaches the screen's size some time after it was told to.
    if (m_fullScreen && watched == m_area->window() && watched != m_area && event->type() == QEvent::Resize)
        m_area->setGeometry(m_area->window()->rect());
    // All other events pass on unchanged.
    return QObject::eventFilter(watched, event);
}

QString VideoAreaControls::statisticsText() const { return m_overlay->text(); }

void VideoAreaControls::UpdateStatistics()
{
    // One timestamp for all figures, so the stream, display and recording time cover the same
    // second.
    const int64_t now = MonotonicNs();
    const StreamFigures stream = m_meter.Over(now, kSecondNs);
    // Without a video view there is no display meter, and default display figures are used.
    const DisplayFigures display = m_display ? m_display->displayMeter().Over(now, kSecondNs) : DisplayFigures{};
    const bool recording = m_recorder.recording();
    // Time since the recorder started, converted from nanoseconds to seconds.
    const double recorded = recording ? static_cast<double>(now - m_recorder.startedNs()) * 1e-9 : 0;
    m_overlay->setText(QString::fromStdString(StatisticsLine(stream, display, recording, recorded)));
    // Resizes the label to fit its new text.
    m_overlay->adjustSize();
}

}  // namespace lv
