#include "ui/main_window.h"

#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/context.h"
#include "app/ui_thread.h"
#include "base/job_runner.h"
#include "base/trace.h"
#include "ui/panel_widgets.h"
#include "ui/station_log_view.h"

namespace lv {

namespace {

QRect ToQRect(const PixelRect& r) { return QRect(r.x, r.y, r.width, r.height); }

const char* const kTabTexts[] = {"Network connection", "Image settings", "PTZ settings"};

}  // namespace

QWidget* CreatePlainVideoArea(QWidget* parent)
{
    auto* view = new QWidget(parent);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::white);
    view->setPalette(palette);
    view->setAutoFillBackground(true);
    return view;
}

MainWindow::MainWindow(AppContext& context, int screenWidth, int screenHeight,
                       const VideoAreaFactory& videoArea, QWidget* parent)
    : QWidget(parent), m_context(context), m_layout(ComputeMainWindowLayout(screenWidth, screenHeight))
{
    setWindowTitle(kMainWindowCaption);
    setGeometry(ToQRect(m_layout.window));

    m_videoArea = videoArea ? videoArea(this) : CreatePlainVideoArea(this);
    m_videoArea->setObjectName("View");
    m_videoArea->setGeometry(ToQRect(m_layout.video));

    m_tabs = new QTabWidget(this);
    m_tabs->setGeometry(ToQRect(m_layout.tabs));
    for (const char* text : kTabTexts)
        m_tabs->addTab(new QWidget(m_tabs), text);
    m_stationLogButton = new QPushButton("Station log…", m_tabs);
    m_stationLogButton->setObjectName("stationLog");
    m_tabs->setCornerWidget(m_stationLogButton, Qt::TopRightCorner);
    connect(m_stationLogButton, &QPushButton::clicked, this, [this] { openStationLog(); });

    // The panel keeps the strip's geometry; its form lays itself out inside and scrolls when
    // the screen is too short for it. The 4 pixels by which it reaches past the strip are
    // left empty so that the video area is never covered.
    m_panelHost = new QWidget(this);
    m_panelHost->setGeometry(ToQRect(m_layout.panel));
    auto* hostLayout = new QVBoxLayout(m_panelHost);
    hostLayout->setContentsMargins(0, 0, m_layout.panel.x, 0);
    m_scroll = new QScrollArea(m_panelHost);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setBackgroundRole(QPalette::Window);
    hostLayout->addWidget(m_scroll);

    m_tabs->lower();
    m_videoArea->raise();

    // Re-selecting the shown tab emits nothing, so its panel keeps what was typed into it.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { ShowPanel(); });
    ShowPanel();

    // While a long operation runs as a job the panels take no input, across tab switches too,
    // but Disconnect stays usable: it ends what waits for the camera.
    if (context.g_jobRunner) {
        context.g_jobRunner->setBusyHook([this](bool busy) { SetPanelBusy(busy); });
        SetPanelBusy(context.g_jobRunner->busy());
    }
}

MainWindow::~MainWindow()
{
    // No read or export reaches the view once it is going.
    m_stationLogJobs.reset();
    if (m_context.g_jobRunner)
        m_context.g_jobRunner->setBusyHook(nullptr);
    // The panel first, so that its logic lets go of its controls while the window still stands.
    delete m_scroll->takeWidget();
    m_panel = nullptr;
}

void MainWindow::ShowPanel()
{
    // Destroyed at once, not later: its record must stop naming its controls before the next
    // panel's creation step runs.
    delete m_scroll->takeWidget();
    m_panel = nullptr;
    g_curTab = m_tabs->currentIndex();
    Trace("iSel = %d\n", g_curTab);
    m_panel = CreatePanelWidget(m_context, g_curTab, m_scroll);
    if (m_panel) {
        m_panel->setBusy(m_busy);
        m_scroll->setWidget(m_panel);
    }
}

StationLogView* MainWindow::openStationLog()
{
    if (!m_stationLog) {
        m_stationLogJobs = std::make_unique<JobRunner>(UiDispatcher());
        m_stationLog = new StationLogView(*m_stationLogJobs, {}, this);
        m_stationLog->setWindowFlag(Qt::Window);
    }
    m_stationLog->show();
    m_stationLog->raise();
    m_stationLog->refresh();
    return m_stationLog;
}

void MainWindow::SetPanelBusy(bool busy)
{
    m_busy = busy;
    if (m_panel)
        m_panel->setBusy(busy);
}

}  // namespace lv
