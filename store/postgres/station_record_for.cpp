/*
 * Picks the station record: a PgStationRecord when a store URL is given, else a StationLogFile.
 * Only the writing path falls back to the local file when the store cannot be opened.
 */
#include "store/postgres/station_record_for.h"

#include "store/postgres/pg_station_record.h"
#include "store/station_log_file.h"

namespace lv::store {

std::unique_ptr<StationRecord> OpenStationRecordFor(const std::string& storeUrl, int32_t step, std::string& note)
{
    note.clear();
    if (!storeUrl.empty()) {
        std::string why;
        if (auto shared = PgStationRecord::Open(storeUrl, step, why))
            return shared;
        // note keeps the store's own reason, so the operator learns both why the store failed and
        // that the entry went to the local file.
        note = why + ": the station record goes to this station's file";
    }
    return std::make_unique<StationLogFile>();
}

std::unique_ptr<StationRecord> OpenStationRecordToRead(const std::string& storeUrl, int32_t step, std::string& why)
{
    why.clear();
    if (storeUrl.empty())
        return std::make_unique<StationLogFile>();
    return PgStationRecord::Open(storeUrl, step, why);
}

}  // namespace lv::store
