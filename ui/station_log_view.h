#pragma once
// The "Station log..." view: the station record's latest entries, newest first, and their
// export to CSV in the form `lumivane-cli log --csv` writes. Reading and writing run as jobs on
// the runner it is given, so a record of many files or a store that is slow to answer never
// holds the UI thread; a result that comes after the view is gone is dropped.

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "store/station_entry.h"

namespace Ui {
class StationLogForm;
}

class QLabel;
class QPushButton;
class QTableWidget;

namespace lv {

class JobRunner;
struct StationLogReading;

// Asks where the CSV goes; an empty path when the operator cancelled.
using CsvPathChooser = std::function<QString(QWidget* parent)>;

class StationLogView : public QDialog {
    Q_OBJECT
public:
    // How many of the newest entries the table shows; the export has them all.
    static constexpr int kShownEntries = 1000;

    // `jobs` outlives the view and runs on its owner's UI thread. No `choosePath`: a save dialog.
    StationLogView(JobRunner& jobs, CsvPathChooser choosePath = {}, QWidget* parent = nullptr);
    ~StationLogView() override;

    // Reads the record again; the table and the status line follow once it has been read.
    void refresh();
    // Asks for a path and writes every entry read there as CSV.
    void exportCsv();

    QTableWidget* table() const;
    QLabel* status() const;
    QPushButton* exportButton() const;
    // A job of the view's is under way.
    bool busy() const { return m_busy; }

private:
    void showReading(const StationLogReading& reading);
    void setBusy(bool busy);

    JobRunner& m_jobs;
    CsvPathChooser m_choosePath;
    std::unique_ptr<Ui::StationLogForm> m_form;
    std::vector<store::StationEntry> m_entries;   // oldest first, as read; UI thread
    bool m_busy = false;
};

}  // namespace lv
