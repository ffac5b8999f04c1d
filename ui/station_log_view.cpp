/*
 * Shows the station record in a dialog table and exports it to CSV, both as jobs on the given
 * JobRunner. refresh reads the record in a job and hands the reading to showReading, which keeps
 * every entry in m_entries and fills the table with the newest ones, up to kShownEntries.
 * exportCsv turns m_entries into CSV text and writes it in another job. setBusy disables both
 * buttons while either job runs. Each completion callback goes through a QPointer, so a result
 * that arrives after the dialog is gone is dropped.
 */
#include "ui/station_log_view.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QPointer>

#include <fstream>

#include "app/station_log_reading.h"
#include "base/job_runner.h"
#include "store/station_log_query.h"
#include "ui_station_log.h"

namespace lv {

namespace {

// These indices must follow the order of the cells array in showReading, because its fill loop
// runs from kTime to kDetails.
enum Column { kTime, kOperation, kOutcome, kCamera, kUnit, kDetails };

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Puts a space between the two parts only when both are present: "aa:bb" and "Door" give "aa:bb
// Door", while an empty label gives "aa:bb" alone.
std::string UnitText(const store::StationEntry& e)
{
    if (e.unitMac.empty() || e.unitLabel.empty())
        return e.unitMac + e.unitLabel;
    return e.unitMac + " " + e.unitLabel;
}

QString AskCsvPath(QWidget* parent)
{
    return QFileDialog::getSaveFileName(parent, "Export to CSV", "station-log.csv", "CSV files (*.csv)");
}

// Empty text when the whole text went into the file, else why not.
std::string WriteCsvFile(const std::string& path, const std::string& csv)
{
    // Binary mode writes the CSV's line endings exactly as they were built, and trunc replaces any
    // earlier file at that path.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return "cannot be created";
    out.write(csv.data(), static_cast<std::streamsize>(csv.size()));
    out.close();
    // The stream is checked after close, so a write that fails while flushing on close still
    // counts as not written whole.
    return out ? std::string() : "could not be written whole";
}

}  // namespace

StationLogView::StationLogView(JobRunner& jobs, CsvPathChooser choosePath, QWidget* parent)
    : QDialog(parent), m_jobs(jobs), m_choosePath(choosePath ? std::move(choosePath) : AskCsvPath),
      m_form(std::make_unique<Ui::StationLogForm>())
{
    m_form->setupUi(this);
    m_form->entries->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_form->entries->horizontalHeader()->setStretchLastSection(true);
    connect(m_form->refresh, &QPushButton::clicked, this, &StationLogView::refresh);
    connect(m_form->exportCsv, &QPushButton::clicked, this, &StationLogView::exportCsv);
    connect(m_form->close, &QPushButton::clicked, this, &QDialog::close);
}

StationLogView::~StationLogView() = default;

QTableWidget* StationLogView::table() const { return m_form->entries; }
QLabel* StationLogView::status() const { return m_form->status; }
QPushButton* StationLogView::exportButton() const { return m_form->exportCsv; }

void StationLogView::setBusy(bool busy)
{
    m_busy = busy;
    m_form->refresh->setEnabled(!busy);
    m_form->exportCsv->setEnabled(!busy);
}

void StationLogView::refresh()
{
    // Ignores the click while either job is under way, so at most one job of the view runs at a
    // time.
    if (m_busy)
        return;
    setBusy(true);
    m_form->status->setText("Reading the station record…");
    m_jobs.run<StationLogReading>([](JobContext&) { return ReadWindowStationLog(); },
                                  [view = QPointer<StationLogView>(this)](StationLogReading reading) {
                                      if (view)
                                          view->showReading(reading);
                                  });
}

void StationLogView::showReading(const StationLogReading& reading)
{
    setBusy(false);
    m_entries = reading.entries;
    QTableWidget* table = m_form->entries;
    // With 2500 entries, shown is 1000, and rows 0 to 999 take entries 2499 down to 1500, newest
    // first.
    const int shown = std::min<int>(kShownEntries, static_cast<int>(m_entries.size()));
    table->setRowCount(shown);
    for (int row = 0; row < shown; ++row) {
        const store::StationEntry& e = m_entries[m_entries.size() - 1 - static_cast<size_t>(row)];
        const std::string cells[] = {e.time, e.op, e.outcome, e.address, UnitText(e),
                                     e.details.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
        for (int column = kTime; column <= kDetails; ++column)
            table->setItem(row, column, new QTableWidgetItem(Q(cells[column])));
    }
    QString text;
    // A read error takes the place of the count line, but any warnings are still appended below
    // it.
    if (!reading.error.empty())
        text = "The station record could not be read: " + Q(reading.error);
    else if (shown < static_cast<int>(m_entries.size()))
        text = QString("%1: the latest %2 of %3 entries").arg(Q(reading.where)).arg(shown).arg(m_entries.size());
    else
        text = QString("%1: %2 entries, the latest first").arg(Q(reading.where)).arg(m_entries.size());
    for (const std::string& warning : reading.warnings)
        text += "\nWarning: " + Q(warning);
    m_form->status->setText(text);
}

void StationLogView::exportCsv()
{
    if (m_busy)
        return;
    const QString path = m_choosePath(this);
    if (path.isEmpty())
        return;
    setBusy(true);
    m_jobs.run<std::string>(
        [path = path.toStdString(), csv = store::StationLogCsv(m_entries)](JobContext&) { return WriteCsvFile(path, csv); },
        [view = QPointer<StationLogView>(this), path, count = m_entries.size()](std::string why) {
            if (!view)
                return;
            view->setBusy(false);
            // An empty reason means the whole file was written.
            view->m_form->status->setText(why.empty() ? QString("Exported %1 entries to %2").arg(count).arg(path)
                                                      : "The CSV file " + path + " " + Q(why));
        });
}

}  // namespace lv
