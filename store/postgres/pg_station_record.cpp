/*
 * Keeps the station record in the shared store. Open connects and prepares the tables, Append
 * inserts one entry as JSON, and ReadAll joins every row, in insertion order, into
 * newline-separated text that is parsed as a station log file would be. The mutex keeps the two
 * from using the connection at once.
 */
#include "store/postgres/pg_station_record.h"

#include "store/postgres/pg_connection.h"
#include "store/postgres/pg_schema.h"
#include "store/station_log_text.h"

namespace lv::store {

std::unique_ptr<PgStationRecord> PgStationRecord::Open(const std::string& url, int32_t step, std::string& why)
{
    std::unique_ptr<PgConnection> db = PgConnection::Open(url, why);
    if (!db)
        return nullptr;
    StoreState state;
    // The step matters only when the store is new; unlike the MAC assigner, this does not refuse a
    // store whose step differs.
    if (why = PrepareStore(*db, step, state); !why.empty())
        return nullptr;
    return std::unique_ptr<PgStationRecord>(new PgStationRecord(std::move(db)));
}

PgStationRecord::PgStationRecord(std::unique_ptr<PgConnection> db) : m_db(std::move(db)) {}
PgStationRecord::~PgStationRecord() = default;

std::string PgStationRecord::Where() const { return m_db->url(); }

std::string PgStationRecord::Append(const StationEntry& entry)
{
    std::lock_guard lock(m_mutex);
    // The replace handler swaps invalid UTF-8 for replacement characters instead of throwing.
    PgResult r = m_db->Exec("INSERT INTO lumivane_station_log (entry) VALUES ($1::jsonb)",
                            {entry.ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
    return r.ok() ? std::string() : "the store did not take the station record (" + r.error() + ")";
}

std::string PgStationRecord::ReadAll(std::vector<StationEntry>& entries, const WarningSink& warn)
{
    std::lock_guard lock(m_mutex);
    PgResult r = m_db->Exec("SELECT entry::text FROM lumivane_station_log ORDER BY id");
    if (!r.ok())
        return "the store's station record cannot be read (" + r.error() + ")";
    std::string text;
    for (int row = 0; row < r.rows(); ++row)
        text += r.text(row, 0) + "\n";
    std::vector<StationEntry> read = ParseStationLog(text, "lumivane_station_log", warn);
    entries.insert(entries.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return {};
}

}  // namespace lv::store
