// The window's "Station log..." view: what a Change mac just wrote, a torn line skipped, and
// the CSV export's bytes, read and written as jobs while the event loop runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include <chrono>
#include <fstream>
#include <sstream>

#include "base/job_runner.h"
#include "panel_test_support.h"
#include "panels/address_assignment.h"
#include "ui/qt_services.h"
#include "ui/station_log_view.h"

namespace lv {
namespace {

using namespace netctl;

class StationLogViewTest : public test::ShownNetworkPanelTest {
protected:
    void SetUp() override
    {
        test::ShownNetworkPanelTest::SetUp();
        SetUiDispatcher(&ui);
        // Built after the dispatcher is installed, since the runner takes UiDispatcher() when it
        // is constructed, and job completions reach this thread's event loop through it.
        jobs = std::make_unique<JobRunner>(UiDispatcher());
    }
    void TearDown() override
    {
        // The runner goes before the dispatcher it was given is unset.
        jobs.reset();
        SetUiDispatcher(nullptr);
        test::ShownNetworkPanelTest::TearDown();
    }
    // Runs the event loop until the view's job has come back.
    static bool WaitIdle(const StationLogView& view)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (view.busy() && std::chrono::steady_clock::now() < deadline)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // False after the ten-second limit, so the caller's ASSERT fails instead of the test
        // hanging.
        return !view.busy();
    }
    static QString Cell(const StationLogView& view, int row, int column)
    {
        const QTableWidgetItem* item = view.table()->item(row, column);
        // A missing item reads as "(none)", so it can be told apart from an empty cell in a
        // failure.
        return item ? item->text() : QString("(none)");
    }
    void WriteRecord(const std::string& text)
    {
        std::filesystem::create_directories(config.stationLogPath().parent_path());
        // Binary mode replaces the file with these exact bytes, with no newline translation on
        // Windows.
        std::ofstream(config.stationLogPath(), std::ios::binary) << text;
    }
    static std::string FileBytes(const std::filesystem::path& path)
    {
        // Read in binary so the CSV's "\r\n" line ends are compared exactly.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    QtUiDispatcher ui;
    std::unique_ptr<JobRunner> jobs;
};

TEST_F(StationLogViewTest, ListsWhatAChangeMacJustWrote)
{
    ChangeMacFrom255();

    StationLogView log(*jobs);
    log.refresh();
    // refresh() starts a job and returns, so the view is busy at once.
    EXPECT_TRUE(log.busy());
    ASSERT_TRUE(WaitIdle(log));
    ASSERT_EQ(log.table()->rowCount(), 1);
    // The time is the moment of the change, so only its form is checked: UTC, to the millisecond.
    EXPECT_TRUE(Cell(log, 0, 0).contains(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)")))
        << Cell(log, 0, 0).toStdString();
    EXPECT_EQ(Cell(log, 0, 1), "set-mac");
    EXPECT_EQ(Cell(log, 0, 2), "ok");
    EXPECT_EQ(Cell(log, 0, 3), "127.0.0.1");
    // The unit column is empty for this entry.
    EXPECT_EQ(Cell(log, 0, 4), "");
    EXPECT_EQ(Cell(log, 0, 5), R"({"mac":"00-00-00-00-01-00","counter":256})");
    EXPECT_EQ(log.status()->text().toStdString(), config.stationLogPath().string() + ": 1 entries, the latest first");
}

// Two whole entries around a line torn by a power cut, as the record's file keeps them.
constexpr char kTornRecord[] =
    R"({"time":"2026-12-18T04:30:00.000Z","program":"lumivane","version":"8.3.0.8","user":"op1","host":"st1",)"
    R"("address":"127.0.0.1","camera":{"version":"8.4.3.1","description":"Box, IR-cut"},"unit":{"mac":"00-00-12-34-56-78"},)"
    R"("op":"set-mac","outcome":"ok","details":{"mac":"00-00-00-00-01-00","counter":256}})"
    "\n"
    R"({"time":"2026-12-18T04:31:00.000Z","prog)"
    "\n"
    R"({"time":"2026-12-18T04:32:00.000Z","program":"lumivane-cli","version":"8.3.0.8","user":"op2","host":"st2",)"
    R"("address":"127.0.0.2","camera":{"version":"","description":""},"unit":{"mac":"00-00-12-34-56-79","label":"SN 7"},)"
    R"("op":"reboot","outcome":"failed","details":{"error":"control connection not open"}})"
    "\n";

TEST_F(StationLogViewTest, ATornLineIsSkippedNewestFirst)
{
    WriteRecord(kTornRecord);
    StationLogView log(*jobs);
    log.refresh();
    ASSERT_TRUE(WaitIdle(log));
    ASSERT_EQ(log.table()->rowCount(), 2);
    EXPECT_EQ(Cell(log, 0, 0), "2026-12-18T04:32:00.000Z");
    EXPECT_EQ(Cell(log, 0, 1), "reboot");
    EXPECT_EQ(Cell(log, 0, 2), "failed");
    EXPECT_EQ(Cell(log, 0, 3), "127.0.0.2");
    // The unit column joins the unit's mac and label with a space; the earlier entry has no label,
    // so only its mac shows.
    EXPECT_EQ(Cell(log, 0, 4), "00-00-12-34-56-79 SN 7");
    EXPECT_EQ(Cell(log, 0, 5), R"({"error":"control connection not open"})");
    EXPECT_EQ(Cell(log, 1, 0), "2026-12-18T04:30:00.000Z");
    EXPECT_EQ(Cell(log, 1, 1), "set-mac");
    EXPECT_EQ(Cell(log, 1, 4), "00-00-12-34-56-78");
    EXPECT_EQ(log.status()->text().toStdString(),
              config.stationLogPath().string() +
                  ": 2 entries, the latest first\n"
                  "Warning: station-log.jsonl line 2: not a whole record (torn by a crash?), skipped");
}

TEST_F(StationLogViewTest, ExportsTheCsvOfLogCsv)
{
    WriteRecord(kTornRecord);
    const std::filesystem::path csv = config.stationLogPath().parent_path() / "out.csv";
    // The lambda stands in for the save dialog, always giving this path.
    StationLogView log(*jobs, [&csv](QWidget*) { return QString::fromStdString(csv.string()); });
    log.refresh();
    ASSERT_TRUE(WaitIdle(log));
    log.exportCsv();
    ASSERT_TRUE(WaitIdle(log));
    // Unlike the table, the CSV is oldest first, with CRLF line ends; fields with a comma or
    // quotes are quoted and inner quotes doubled, a missing label is an empty field, and the torn
    // line is left out.
    EXPECT_EQ(FileBytes(csv),
              "time,program,version,user,host,address,camera_version,camera_description,unit_mac,unit_label,op,outcome,"
              "details\r\n"
              "2026-12-18T04:30:00.000Z,lumivane,8.3.0.8,op1,st1,127.0.0.1,8.4.3.1,\"Box, IR-cut\",00-00-12-34-56-78,,"
              "set-mac,ok,\"{\"\"mac\"\":\"\"00-00-00-00-01-00\"\",\"\"counter\"\":256}\"\r\n"
              "2026-12-18T04:32:00.000Z,lumivane-cli,8.3.0.8,op2,st2,127.0.0.2,,,00-00-12-34-56-79,SN 7,reboot,failed,"
              "\"{\"\"error\"\":\"\"control connection not open\"\"}\"\r\n");
    EXPECT_EQ(log.status()->text().toStdString(), "Exported 2 entries to " + csv.string());
}

}  // namespace
}  // namespace lv
