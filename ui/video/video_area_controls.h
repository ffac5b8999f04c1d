#pragma once
// The video area's own controls: a right-click menu with "Save picture…" (the current picture as
// PNG at its own size), "Start recording…" / "Stop recording" (the camera's frames into a
// Matroska or MP4 file), "Full screen" and "Show statistics" (a line over the picture: frames
// per second, bit rate, picture size, codec, and the time from the socket to the display).
// The keys operators expect work too, and the menu names them: Ctrl+S saves the picture,
// Ctrl+R starts and stops recording, a double click on the video goes full screen and back,
// Esc leaves full screen. UI thread only.

#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <string>

#include "ui/qt_services.h"
#include "ui/video/display_meter.h"
#include "video/picture_saver.h"
#include "video/stream_meter.h"

class QAction;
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
// A tab before the gesture puts it in the menu's shortcut column, as Qt does for keys.
inline constexpr char kFullScreenText[] = "Full screen\tDouble-click";
inline constexpr char kLeaveFullScreenText[] = "Leave full screen";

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
    // What the entries do. SavePicture asks for the file at once and writes it in the
    // background: the window goes on while the PNG is encoded.
    void SavePicture();
    // A picture is being written (from SavePicture until its result was told).
    bool savingPicture() const { return m_saver.busy(); }
    void ToggleRecording();
    void SetStatisticsShown(bool shown);
    bool statisticsShown() const;
    QString statisticsText() const;
    // The video alone over the whole screen, and back to its place in the window.
    void SetFullScreen(bool fullScreen);
    bool fullScreen() const { return m_fullScreen; }

protected:
    // Double clicks on the area; the window's size while the area fills it.
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    // Kept for the life of the area, so that their keys work without the menu.
    QAction* m_saveAction;             // Ctrl+S
    QAction* m_recordAction;           // Ctrl+R
    QAction* m_leaveFullScreenAction;  // Esc, only while full screen
    bool m_fullScreen = false;
    QRect m_normalGeometry;            // the area's place in its window before full screen
    Qt::WindowStates m_normalState;    // its window's state then
    QtUiDispatcher m_uiThread;
    // Last: destroyed first, it lets a save in flight finish before the rest goes.
    PictureSaver m_saver{m_uiThread};
};

}  // namespace lv
