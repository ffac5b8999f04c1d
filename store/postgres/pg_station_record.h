#pragma once
// The station record of every station of a line, in the shared store's lumivane_station_log.
// Each append is one insert, committed on its own; the order of the rows is the order the
// store took them in.

#include <memory>
#include <mutex>

#include "store/station_record.h"

namespace lv::store {

class PgConnection;

class PgStationRecord final : public StationRecord {
public:
    // Connects and prepares the store; nothing, and `why`, when it cannot be reached. A store
    // that is new is made with `step` (the first station's MACSTEP).
    static std::unique_ptr<PgStationRecord> Open(const std::string& url, int32_t step, std::string& why);
    ~PgStationRecord() override;

    std::string Append(const StationEntry& entry) override;
    std::string ReadAll(std::vector<StationEntry>& entries, const WarningSink& warn) override;
    std::string Where() const override;

private:
    explicit PgStationRecord(std::unique_ptr<PgConnection> db);
    std::mutex m_mutex;   // guards m_db
    std::unique_ptr<PgConnection> m_db;
};

}  // namespace lv::store
