// The main window: its geometry, and panels destroyed and rebuilt from the application
// context at every change of tab.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include "base/job_runner.h"
#include "app/context.h"
#include "app/current_session.h"
#include "app/ui_thread.h"
#include "ops/operator_texts.h"
#include "message_recorder.h"
#include "panels/session_view.h"
#include "panels/stream_info.h"
#include "temp_config.h"
#include "test_context.h"
#include "ui/form_surface.h"
#include "ui/main_window.h"
#include "ui/panel_widgets.h"
#include "ui/qt_services.h"
#include "ui/station_log_view.h"

namespace lv {
namespace {

// The layout depends only on the screen size; beside the 460-wide tab strip, the video area takes
// the screen width less 465 (1920 gives 1455 here, 1280 gives 815 in the next test).
TEST(MainWindowLayoutTest, FullHdScreen)
{
    const MainWindowLayout l = ComputeMainWindowLayout(1920, 1080);
    EXPECT_EQ(l.window, (PixelRect{0, 0, 1920, 1053}));
    EXPECT_EQ(l.video, (PixelRect{460, 0, 1455, 1021}));
    EXPECT_EQ(l.panel, (PixelRect{4, 25, 460, 1015}));
    EXPECT_EQ(l.tabs, (PixelRect{0, 0, 460, 1053}));
}

// The expected window heights are 97.5% of the screen height with the fraction dropped: 1080 gives
// exactly 1053, and 768 gives 748.8, which must come out as 748, not 749.
TEST(MainWindowLayoutTest, HeightUsesIntegerDivision)
{
    EXPECT_EQ(ComputeMainWindowLayout(1366, 768).window.height, 748);   // 748.8
    EXPECT_EQ(ComputeMainWindowLayout(1280, 1024).video, (PixelRect{460, 0, 815, 965}));
}

// Each test starts from a reset context and a full-HD window whose first tab, the network panel,
// is shown.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetContext();
        // Drops any stream source an earlier test left, so panels are built as if no camera stream
        // is connected.
        SetStreamInfoSource(TestContext(), nullptr);
        window = std::make_unique<MainWindow>(TestContext(), 1920, 1080);
    }
    void TearDown() override
    {
        // The window first: it gives back the runner's busy hook.
        window.reset();
        // Cleared before the runner is destroyed, so the context never points at a destroyed
        // runner.
        TestContext().g_jobRunner = nullptr;
        jobs.reset();
        ResetContext();
    }
    // Gives the program a runner of long operations over the UI thread's event loop, and builds
    // the window again, as the program does, once the runner exists.
    JobRunner& StartJobRunner()
    {
        // The old window goes first, so only one window ever exists and the new one sees
        // g_jobRunner already set when it is built.
        window.reset();
        jobs = std::make_unique<JobRunner>(UiDispatcher());
        TestContext().g_jobRunner = jobs.get();
        window = std::make_unique<MainWindow>(TestContext(), 1920, 1080);
        return *jobs;
    }

    // Valid only until the next tab change, because select() destroys the shown panel.
    ControlSurface& shown() { return window->currentPanel()->surface(); }
    void select(int tab)
    {
        window->tabs()->setCurrentIndex(tab);
        // Lets any work the tab change posted to the event loop run before the test looks at the
        // new panel.
        QApplication::processEvents();
    }
    template <typename T>
    T* control(int id) { return window->currentPanel()->surface().controlAs<T>(id); }

    // Temporary settings directory that the program writes to; tests read the settings file back
    // from it.
    test::TempConfigDir config;
    test::MessageRecorder messages;
    QtServices services;
    std::unique_ptr<JobRunner> jobs;
    std::unique_ptr<MainWindow> window;
};

// The widget geometries must match the rectangles that ComputeMainWindowLayout gives for 1920x1080
// in the test above.
TEST_F(MainWindowTest, PartsSitWhereTheLayoutPutsThem)
{
    EXPECT_EQ(window->windowTitle(), "Lumivane(V8.3.0.8)");
    EXPECT_EQ(window->geometry(), QRect(0, 0, 1920, 1053));
    EXPECT_EQ(window->videoArea()->geometry(), QRect(460, 0, 1455, 1021));
    EXPECT_EQ(window->panelHost()->geometry(), QRect(4, 25, 460, 1015));
    EXPECT_EQ(window->tabs()->geometry(), QRect(0, 0, 460, 1053));
    EXPECT_EQ(window->videoArea()->palette().color(QPalette::Window), QColor(Qt::white));
    ASSERT_EQ(window->tabs()->count(), 3);
    EXPECT_EQ(window->tabs()->tabText(0), "Network connection");
    EXPECT_EQ(window->tabs()->tabText(1), "Image settings");
    EXPECT_EQ(window->tabs()->tabText(2), "PTZ settings");
    EXPECT_EQ(window->tabs()->currentIndex(), 0);
    // The shown panel registers its surface in its context record, and the other records' updates
    // reach it through that pointer.
    EXPECT_EQ(TestContext().g_netPanel.view, &shown());
}

TEST_F(MainWindowTest, VideoAreaComesFromTheFactory)
{
    QWidget* made = nullptr;
    // The factory is called with the window as parent, and the test keeps the widget it returns to
    // compare against.
    MainWindow withVideo(TestContext(), 1920, 1080, [&made](QWidget* parent) { return made = new QLabel("video", parent); });
    EXPECT_EQ(withVideo.videoArea(), made);
    EXPECT_EQ(made->parentWidget(), &withVideo);
    EXPECT_EQ(made->geometry(), QRect(460, 0, 1455, 1021));
}

TEST_F(MainWindowTest, SwitchingTabsDestroysTheShownPanelAndBuildsTheNewOne)
{
    // A QPointer becomes null when its widget is deleted, so this shows the panel is destroyed,
    // not just hidden.
    QPointer<PanelWidget> network = window->currentPanel();
    select(2);
    EXPECT_TRUE(network.isNull());
    EXPECT_EQ(window->curTab(), 2);
    // The hidden panel's record no longer points at a view, so updates meant for it have nowhere
    // to go.
    EXPECT_EQ(TestContext().g_netPanel.view, nullptr);
    EXPECT_EQ(TestContext().g_ptzPanel.view, &shown());
    EXPECT_NE(dynamic_cast<PtzPanelWidget*>(window->currentPanel()), nullptr);

    QPointer<PanelWidget> ptz = window->currentPanel();
    select(0);
    EXPECT_TRUE(ptz.isNull());
    EXPECT_EQ(TestContext().g_ptzPanel.view, nullptr);
    EXPECT_EQ(TestContext().g_netPanel.view, &shown());
    EXPECT_EQ(window->curTab(), 0);
}

// The ids of the shown panel's controls that take input now.
std::set<int> LiveControls(PanelWidget& panel)
{
    std::set<int> live;
    // QWidget::isEnabled is also false when an ancestor is disabled, so this set reflects both the
    // control's own state and any disabling of the whole panel.
    for (int id : panel.surface().ids())
        if (panel.surface().control(id)->isEnabled())
            live.insert(id);
    return live;
}

TEST_F(MainWindowTest, PanelsTakeNoInputWhileALongOperationRunsEvenAcrossTabsButDisconnect)
{
    JobRunner& runner = StartJobRunner();
    const std::set<int> networkIdle = LiveControls(*window->currentPanel());
    // With no operation running, both 1163 and 1164 take input; 1164 is the Disconnect control
    // that stays live later.
    EXPECT_TRUE(networkIdle.count(1163));
    EXPECT_TRUE(networkIdle.count(1164));
    std::promise<void> release;
    // Shared so the job's lambda can hold its own copy and wait on it after the promise is set on
    // this thread.
    std::shared_future<void> released = release.get_future().share();
    // The job runs on the runner's thread while this thread goes on; it spins until released, or
    // until the runner is stopped when the test tears down.
    runner.run<void>([released](JobContext& job) {
        // Also ends when the runner is stopped, so a failed check cannot hang the test.
        while (released.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready && !job.stopRequested()) {
        }
    });
    // Only Disconnect, which ends what waits for the camera.
    EXPECT_EQ(LiveControls(*window->currentPanel()), std::set<int>{1164});
    // What the logic enables meanwhile waits for the end of the operation.
    shown().setEnabled(1175, true);
    // The surface reports what the logic asked for, while the widget itself stays disabled until
    // the operation ends, as the next check shows.
    EXPECT_TRUE(shown().isEnabled(1175));
    EXPECT_EQ(LiveControls(*window->currentPanel()), std::set<int>{1164});
    select(1);   // a panel built meanwhile takes no input either
    EXPECT_EQ(LiveControls(*window->currentPanel()), std::set<int>{});
    // The tab bar itself stays usable, so tabs can still be switched during the operation.
    EXPECT_TRUE(window->tabs()->isEnabled());
    select(0);
    EXPECT_EQ(LiveControls(*window->currentPanel()), std::set<int>{1164});

    release.set_value();
    // waitIdle covers the job's thread only; the completion that gives input back is still queued
    // on the event loop, hence the wait that follows.
    runner.waitIdle();
    // Input comes back when the completion posted to the event loop has run: the controls the
    // panel had enabled, and nothing it had left disabled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return LiveControls(*window->currentPanel()) == networkIdle; }, 10000));
    EXPECT_FALSE(runner.busy());
}

TEST_F(MainWindowTest, ReselectingTheShownTabKeepsTypedText)
{
    // Reselecting the current tab must keep this same panel; a rebuild would lose the typed text.
    QPointer<PanelWidget> panel = window->currentPanel();
    auto* step = control<QLineEdit>(1225);
    step->clear();
    QTest::keyClicks(step, "42");
    select(0);
    EXPECT_EQ(window->currentPanel(), panel.data());
    EXPECT_EQ(shown().text(1225), "42");
}

TEST_F(MainWindowTest, ImageRadioButtonsComeBackFromTheRecord)
{
    TestContext().g_resolutionIndex = 1;
    select(1);
    // These clicks store their ids in the image panel's record even though no camera is connected.
    control<QAbstractButton>(1021)->click();
    control<QAbstractButton>(1023)->click();
    control<QAbstractButton>(1027)->click();
    EXPECT_EQ(TestContext().g_imagePanel.formatId, 1021);   // stored although no camera is connected
    select(0);
    select(1);
    EXPECT_TRUE(shown().isChecked(1021));
    EXPECT_FALSE(shown().isChecked(1020));
    EXPECT_TRUE(shown().isChecked(1023));
    // 1023 and 1024 are both checked, so they sit in different groups; the later check shows 1024
    // and 1025 share a group.
    EXPECT_TRUE(shown().isChecked(1024));
    // The resolution choice is only stored when it is sent.
    EXPECT_TRUE(shown().isChecked(1026));

    TestContext().g_imagePanel.irCutModeId = 1025;
    // Written straight into the record, so the rebuilt panel shows the panel reads the record when
    // it is built, resolutionId included.
    TestContext().g_imagePanel.resolutionId = 1027;
    select(2);
    select(1);
    EXPECT_TRUE(shown().isChecked(1025));
    EXPECT_FALSE(shown().isChecked(1024));
    EXPECT_TRUE(shown().isChecked(1027));
}

TEST_F(MainWindowTest, NetworkPanelComesBackFromTheContext)
{
    // 305419896 is 0x12345678, shown below as six hyphen-separated hex bytes with two leading zero
    // bytes.
    TestContext().settings.g_mac = 305419896;
    TestContext().settings.g_macStep = 3;
    TestContext().settings.g_auto_mac_flag = 0;
    TestContext().g_netPanel.ipText = "10.0.0.7";
    TestContext().g_dpcMsgIndex = 2;
    // These indexes pick the texts from g_dpcMessages and g_dpcHints that the rebuilt panel shows.
    TestContext().g_dpcHintIndex = 1;
    select(1);
    select(0);
    EXPECT_EQ(shown().text(1170), "00-00-12-34-56-78");
    EXPECT_EQ(shown().text(1225), "3");
    EXPECT_FALSE(shown().isChecked(1006));
    EXPECT_EQ(shown().text(1162), "10.0.0.7");
    EXPECT_EQ(shown().text(1231), g_dpcMessages[2]);
    EXPECT_EQ(shown().text(1252), g_dpcHints[1]);
    EXPECT_EQ(control<QWidget>(1252)->font().weight(), QFont::Light);
    EXPECT_EQ(shown().text(1165), "Not connected");
    EXPECT_FALSE(shown().isChecked(1005));
    EXPECT_FALSE(shown().isChecked(1007));
    // The camera list is not rebuilt from the context; a new panel starts with no rows.
    EXPECT_EQ(shown().rowCount(1258), 0);
}

TEST_F(MainWindowTest, DeadPixelButtonsComeBackByStage)
{
    const struct {
        int stage;
        bool mode, search, del;
    } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, false, true, false},
                 {3, false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        TestContext().g_dpcStage = c.stage;
        select(2);
        // Going through tab 2 forces a freshly built network panel; reselecting tab 0 alone would
        // keep the old one.
        select(0);
        EXPECT_EQ(shown().isEnabled(1229), c.mode);
        EXPECT_EQ(shown().isEnabled(1175), c.search);
        EXPECT_EQ(shown().isEnabled(1177), c.del);
    }
}

TEST_F(MainWindowTest, AutoMacBoxClickIsSaved)
{
    // The box starts checked, so one click clears it, and the settings file is written at once,
    // without waiting for the program to close.
    control<QAbstractButton>(1006)->click();
    EXPECT_EQ(TestContext().settings.g_auto_mac_flag, 0);
    EXPECT_NE(config.readIni().find("g_auto_mac_flag=0"), std::string::npos);
    select(1);
    select(0);
    EXPECT_FALSE(shown().isChecked(1006));
}

TEST_F(MainWindowTest, UpdatesForAHiddenPanelAreDropped)
{
    // The camera's news reaches the panels as the current session's events, applied through
    // the records' views: while a panel is not shown, its part of an event leaves no trace.
    const auto session = CameraSession::Create({"127.0.0.1", 9, 9, 0}, nullptr);
    // The image tab is shown next, so events for the network and PTZ panels arrive while those
    // panels are hidden.
    SetCurrentSession(TestContext(), session);
    select(1);
    ApplySessionEvent(TestContext(), {session->id(), ProgressEvent{ProgressChannel::kFirmware, 40}});
    ApplySessionEvent(TestContext(), {session->id(), HeadVersionEvent{"9.9"}});
    QApplication::processEvents();
    select(0);
    // The firmware progress event left the network panel's status at its value for no connection.
    EXPECT_EQ(shown().text(1165), "Not connected");
    select(2);
    EXPECT_EQ(shown().text(1257), "0.0");
    // The shown panel takes the same event.
    ApplySessionEvent(TestContext(), {session->id(), HeadVersionEvent{"9.9"}});
    // Applied straight to the shown view, with no event-loop pass needed before the check.
    EXPECT_EQ(shown().text(1257), "9.9");
    EXPECT_TRUE(messages.messages().empty());
    // Cleared so the session does not outlive the test in the shared context.
    SetCurrentSession(TestContext(), nullptr);
}

TEST_F(MainWindowTest, DoubleClickInTheCameraListFillsTheAddress)
{
    window->show();
    // Mouse clicks need the viewport on screen; before exposure, visualRect and the clicks would
    // not match what is drawn.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    AddCameraRow(shown(), 0, "192.168.1.77", "00-00-00-00-00-4d");
    auto* list = control<QTableWidget>(1258);
    const QRect cell = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    // A single click comes first, as a real double click does, so the handler sees the row already
    // selected.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(shown().text(1162), "192.168.1.77");
}

TEST_F(MainWindowTest, AClickOnAPresetRowFillsTheIdAndTheGroupsAreOnlyTheFour)
{
    // A dome without a control connection: its presets cannot be read, which the panel says.
    SetMessageSink(TestContext(), &messages);
    StreamInfo dome;
    dome.connected = dome.ptz = true;
    // The lambda returns its own copy of the dome's info each time it is called, reporting a PTZ
    // camera that is connected.
    SetStreamInfoSource(TestContext(), [dome] { return dome; });
    select(2);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"The camera has not been connected!"});
    EXPECT_TRUE(control<QTableWidget>(1240)->isEnabled());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    shown().insertRow(1240, 0, {"1", "12", "gate", "5"});
    shown().insertRow(1240, 1, {"2", "7", "yard", "10"});
    auto* list = control<QTableWidget>(1240);
    // The click is on column 2 of the second row, yet the id field gets column 1's value, "7".
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 2)).center());
    EXPECT_EQ(shown().text(1242), "7");

    // A group typed into the combo's edit picks that group; any other text adds none.
    auto* groups = control<QComboBox>(1241);
    groups->lineEdit()->setText("9");
    QTest::keyClick(groups->lineEdit(), Qt::Key_Return);
    // "9" is not one of the four groups, so nothing is added and the selection stays on the first
    // group.
    EXPECT_EQ(groups->count(), 4);
    EXPECT_EQ(shown().currentIndex(1241), 0);
    // Removed because the lambda holds a copy of test-local state and would otherwise outlive the
    // test.
    SetStreamInfoSource(TestContext(), nullptr);
}

TEST_F(MainWindowTest, EachPanelFitsTheStripWithoutSideScrolling)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (int tab : {0, 1, 2}) {
        SCOPED_TRACE(tab);
        select(tab);
        QWidget* panel = window->currentPanel();
        auto* scroll = window->panelHost()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // If the panel's minimum width fits in the viewport, the scroll area never needs a
        // horizontal bar.
        EXPECT_LE(panel->minimumSizeHint().width(), scroll->viewport()->width());
        // No control is squeezed below what its text needs.
        for (auto* button : panel->findChildren<QAbstractButton*>()) {
            SCOPED_TRACE(button->text().toStdString());
            EXPECT_GE(button->width(), button->minimumSizeHint().width());
            // The button's right edge, mapped into panel coordinates, must not pass the panel's
            // right side.
            EXPECT_LE(button->mapTo(panel, QPoint(button->width(), 0)).x(), panel->width());
        }
    }
}

TEST_F(MainWindowTest, TheStationLogOpensFromBesideTheTabs)
{
    std::filesystem::create_directories(config.stationLogPath().parent_path());
    std::ofstream(config.stationLogPath()) << R"({"time":"2026-12-18T04:30:00.000Z","op":"reboot","outcome":"ok"})" "\n";
    QPushButton* button = window->stationLogButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Station log…");
    // Placed as the tab widget's top-right corner widget, next to the tabs.
    EXPECT_EQ(window->tabs()->cornerWidget(Qt::TopRightCorner), button);
    button->click();
    StationLogView* log = window->findChild<StationLogView*>();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The log loads in a job, so the event loop runs until it is done, for ten seconds at most.
    while (log->busy() && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(log->table()->rowCount(), 1);
    EXPECT_EQ(log->table()->item(0, 1)->text(), "reboot");
}

TEST_F(MainWindowTest, ClosingTheWindowEndsTheEventLoopWithCodeZero)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Queued so the close happens only once exec() below is running the loop.
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
    // Ends the loop only if closing did not.
    QTimer guard;
    guard.setSingleShot(true);
    // After five seconds this ends the loop with code 1, so the test fails instead of hanging.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    // Closing the last window ends the loop (Qt's default quitOnLastWindowClosed); the return
    // value is the exit code given.
    EXPECT_EQ(QApplication::exec(), 0);
}

}  // namespace
}  // namespace lv
