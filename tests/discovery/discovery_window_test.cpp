// The window's discovery against simulated cameras on two adapters, as root in network
// namespaces: "Search camera ip" is clicked, the cameras appear as rows of the camera list, one
// per camera, and a double click on a row puts its address into the IP field.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTest>

#include "app/context.h"
#include "discovery/camera_search.h"
#include "panels/discovery_view.h"
#include "privileged_tests.h"
#include "temp_config.h"
#include "test_context.h"
#include "two_segments.h"
#include "ui/main_window.h"
#include "ui/panel_widgets.h"
#include "ui/qt_services.h"

namespace lv {
namespace {

// Runs the event loop until `done` or the limit; returns done().
template <typename Done>
bool ProcessEventsUntil(Done done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QTest::qWait(10);
    return done();
}

TEST(DiscoveryWindow, SearchListsEveryCameraOnceAndDoubleClickFillsTheAddress)
{
    LV_SKIP_UNLESS_PRIVILEGED(test::NamespacesUnavailable());
    test::TwoSegments bench;
    ASSERT_EQ(bench.Build(), "");

    test::TempConfigDir config;
    ResetContext();
    QtServices services;
    CIPCameraSearch finder(std::make_shared<PanelDiscoveryObserver>(TestContext()));
    TestContext().g_cameraFinder = &finder;
    auto window = std::make_unique<MainWindow>(TestContext(), 1920, 1080);
    DiscoveryStatus status = DiscoveryStatus::kNotStarted;
    ASSERT_TRUE(test::InNamespace(bench.client, [&] { status = finder.Start(); }));
    ASSERT_EQ(status, DiscoveryStatus::kRunning);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    FormSurface& panel = window->currentPanel()->surface();
    auto* list = panel.controlAs<QTableWidget>(netctl::kCameraList);
    auto* search = panel.controlAs<QAbstractButton>(netctl::kSearchCameras);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->text(), "Search camera ip");
    QTest::mouseClick(search, Qt::LeftButton);

    EXPECT_TRUE(ProcessEventsUntil([&] { return list->rowCount() >= 3; }, 20000)) << list->rowCount();
    // Camera S answers on both adapters; its second reply makes no row.
    EXPECT_FALSE(ProcessEventsUntil([&] { return list->rowCount() > 3; }, 500));
    std::set<std::pair<std::string, std::string>> rows;
    int rowOfA = -1;
    for (int r = 0; r < list->rowCount(); ++r) {
        rows.insert({panel.cellText(netctl::kCameraList, r, 0), panel.cellText(netctl::kCameraList, r, 1)});
        if (panel.cellText(netctl::kCameraList, r, 0) == "192.168.1.201")
            rowOfA = r;
    }
    EXPECT_EQ(rows, test::ExpectedRows());
    ASSERT_GE(rowOfA, 0);

    const QRect cell = list->visualRect(list->model()->index(rowOfA, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(panel.text(netctl::kIpAddress), "192.168.1.201");

    window.reset();
    finder.Stop();
    TestContext().g_cameraFinder = nullptr;
    ResetContext();
}

}  // namespace
}  // namespace lv
