#include "store/postgres/pg_schema.h"

#include "store/postgres/pg_connection.h"

namespace lv::store {

namespace {

// Any fixed number: every station asks for the same lock while it makes the tables, so two
// first uses at once do not race in the catalogue.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7243101355)";

const char* const kTables[] = {
    "CREATE TABLE IF NOT EXISTS lumivane_store ("
    " one boolean PRIMARY KEY DEFAULT true CHECK (one),"
    " schema_version integer NOT NULL,"
    " mac_counter integer NOT NULL,"
    " mac_step integer NOT NULL,"
    " created_at timestamptz NOT NULL DEFAULT now())",
    // The counter is the key: the database itself refuses to reserve one address twice.
    "CREATE TABLE IF NOT EXISTS lumivane_mac ("
    " counter integer PRIMARY KEY,"
    " mac text NOT NULL,"
    " state text NOT NULL CHECK (state IN ('reserved', 'given', 'unsent')),"
    " host text NOT NULL,"
    " pid integer NOT NULL,"
    " address text NOT NULL,"
    " reserved_at timestamptz NOT NULL DEFAULT now(),"
    " settled_at timestamptz)",
    // Entries moved in from a station's file carry their text's digest, so moving twice adds
    // nothing twice; entries written here have none.
    "CREATE TABLE IF NOT EXISTS lumivane_station_log ("
    " id bigserial PRIMARY KEY,"
    " entry jsonb NOT NULL,"
    " moved_sha256 text UNIQUE)",
};

std::string Failed(PgConnection& db, const PgResult& result)
{
    const std::string why = result.error();
    db.Exec("ROLLBACK");
    return "the store cannot be prepared (" + why + ")";
}

}  // namespace

std::string StepDiffersText(int32_t storeStep, int32_t stationStep)
{
    return "the shared store's MAC step is " + std::to_string(storeStep) + ", this station's is " +
           std::to_string(stationStep) + ": with a store, every station uses the store's step (set MACSTEP=" +
           std::to_string(storeStep) + " or give no --step)";
}

std::string PrepareStore(PgConnection& db, int32_t step, StoreState& state)
{
    if (PgResult r = db.Exec("BEGIN"); !r.ok())
        return Failed(db, r);
    if (PgResult r = db.Exec(kSchemaLock); !r.ok())
        return Failed(db, r);
    for (const char* table : kTables)
        if (PgResult r = db.Exec(table); !r.ok())
            return Failed(db, r);
    PgResult made = db.Exec(
        "INSERT INTO lumivane_store (schema_version, mac_counter, mac_step) VALUES ($1, 0, $2) ON CONFLICT DO NOTHING",
        {std::to_string(kStoreSchemaVersion), std::to_string(step)});
    if (!made.ok())
        return Failed(db, made);
    PgResult row = db.Exec("SELECT schema_version, mac_counter, mac_step FROM lumivane_store");
    if (!row.ok() || row.rows() != 1)
        return Failed(db, row);
    const int version = std::stoi(row.text(0, 0));
    if (version > kStoreSchemaVersion) {
        db.Exec("ROLLBACK");
        return "the store's tables are of version " + std::to_string(version) + ", newer than this program knows (" +
               std::to_string(kStoreSchemaVersion) + "): every station of the line needs the newer lumivane";
    }
    state.counter = std::stoi(row.text(0, 1));
    state.step = std::stoi(row.text(0, 2));
    if (PgResult r = db.Exec("COMMIT"); !r.ok())
        return Failed(db, r);
    return {};
}

}  // namespace lv::store
