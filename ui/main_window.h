#pragma once
// The main window: the tab strip with the shown panel on the left, the video area on the
// right. Only one panel widget exists at a time; a change of tab destroys it and builds the
// newly selected one, which restores itself from the application context.

#include <QWidget>

#include <functional>
#include <memory>

#include "ui/main_window_layout.h"

class QPushButton;
class QScrollArea;
class QTabWidget;

namespace lv {

class JobRunner;
struct AppContext;
class PanelWidget;
class StationLogView;

// Builds the widget of the video area; the renderer provides one, the default is plain white.
using VideoAreaFactory = std::function<QWidget*(QWidget* parent)>;

inline constexpr char kMainWindowCaption[] = "Lumivane(V8.3.0.8)";

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // `context` is the window's state; it outlives the window.
    MainWindow(AppContext& context, int screenWidth, int screenHeight, const VideoAreaFactory& videoArea = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    QTabWidget* tabs() const { return m_tabs; }
    QWidget* videoArea() const { return m_videoArea; }
    // The widget of the shown panel (never null after construction).
    PanelWidget* currentPanel() const { return m_panel; }
    // Where the panel is placed in the window.
    QWidget* panelHost() const { return m_panelHost; }
    const MainWindowLayout& layoutRects() const { return m_layout; }
    // The index of the shown panel's tab.
    int curTab() const { return g_curTab; }
    // "Station log...", at the right of the tabs, where the strip has room.
    QPushButton* stationLogButton() const { return m_stationLogButton; }
    // Opens the view of the station record (made at its first opening) and reads it afresh.
    StationLogView* openStationLog();

private:
    // Destroys the shown panel and builds the one of the selected tab.
    void ShowPanel();
    // A long operation starts or ends: the shown panel, and each one built meanwhile, takes
    // no input but through the controls that end the operation.
    void SetPanelBusy(bool busy);

    AppContext& m_context;
    MainWindowLayout m_layout;
    QWidget* m_videoArea = nullptr;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_panelHost = nullptr;
    QScrollArea* m_scroll = nullptr;
    PanelWidget* m_panel = nullptr;
    bool m_busy = false;
    QPushButton* m_stationLogButton = nullptr;
    StationLogView* m_stationLog = nullptr;   // a child, made when first opened
    // The view's reads and exports: a runner of its own, so that they neither wait behind a
    // firmware transfer on the panels' runner nor make the panels busy.
    std::unique_ptr<JobRunner> m_stationLogJobs;
    int g_curTab = 0;   // the shown panel's tab, the window's own and named as it always was
};

// The default video area: a white surface.
QWidget* CreatePlainVideoArea(QWidget* parent);

}  // namespace lv
