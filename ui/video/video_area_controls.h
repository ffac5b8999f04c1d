#pragma once
// The video area's own controls: a right-click menu with "Save picture…" (the current picture as
// PNG at its own size), "Start recording…" / "Stop recording" (the camera's frames into a
// Matroska or MP4 file) and "Show statistics" (a line over the picture: frames per second, bit
// rate, picture size, codec, and the time from the socket to the display). UI thread only.

#include <QObject>
#include <QString>

#include <functional>
#include <string>

#include "ui/video/display_meter.h"
#include "video/stream_meter.h"

class QLabel;
class QMenu;
class QTimer;
class QWidget;

namespace lv {

struct AppContext;

class CVideoRender;
class StreamRecorder;
class VideoDisplay;

inline constexpr char kSavePictureText[] = "Save picture\u2026";
inline constexpr char kStartRecordingText[] = "Start recording\u2026";
inline constexpr char kStopRecordingText[] = "Stop recording";
inline constexpr char kShowStatisticsText[] = "Show statistics";

// The statistics line for the figures of the last second.
std::string StatisticsLine(const StreamFigures& stream, const DisplayFigures& display, bool recording,
                           double recordedSeconds);

class VideoAreaControls : public QObject {
    Q_OBJECT
public:
    // (title, filter, suggested path) -> the chosen path, or an empty text when cancelled.
    using SaveDialog = std::function<QString(const QString& title, const QString& filter, const QString& suggested)>;

    // `area` is the video area widget; the controls live as its child. Messages go to the
    // operator through `context`, which outlives them.
    VideoAreaControls(const AppContext& context, QWidget* area, CVideoRender& renderer, StreamRecorder& recorder,
                      const StreamMeter& meter);

    // Replaces the file dialog (tests).
    void setSaveDialog(SaveDialog dialog) { m_dialog = std::move(dialog); }

    // The menu as the right click shows it now; the caller owns it.
    QMenu* BuildMenu();
    // What the entries do.
    void SavePicture();
    void ToggleRecording();
    void SetStatisticsShown(bool shown);
    bool statisticsShown() const;
    QString statisticsText() const;

private:
    void UpdateStatistics();
    QString ChoosePath(const QString& title, const QString& filter, const QString& stem, const char* suffix);

    const AppContext& m_context;
    QWidget* m_area;
    CVideoRender& m_renderer;
    StreamRecorder& m_recorder;
    const StreamMeter& m_meter;
    VideoDisplay* m_display;   // null when the area is not a video view
    QLabel* m_overlay;
    QTimer* m_timer;
    SaveDialog m_dialog;
};

}  // namespace lv
