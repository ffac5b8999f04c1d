/*
 * Opens the configured station record for reading and collects every entry, warning and error into
 * one result.
 */
#include "app/station_log_reading.h"

#include "base/ini_file.h"
#include "ops/settings.h"
#include "store/postgres/station_record_for.h"

namespace lv {

StationLogReading ReadWindowStationLog()
{
    StationLogReading reading;
    const std::string url = SettingsStoreUrl();
    const auto record = store::OpenStationRecordToRead(url, IniFile(SettingsPath()).readInt("NET", "MACSTEP", 1), reading.error);
    // Opening failed: the error is already filled in, and the configured address is reported as
    // where.
    if (!record) {
        reading.where = url;
        return reading;
    }
    reading.where = record->Where();
    // ReadAll's result replaces the error, and each skipped line adds a warning.
    reading.error = record->ReadAll(reading.entries, [&reading](const std::string& w) { reading.warnings.push_back(w); });
    return reading;
}

}  // namespace lv
