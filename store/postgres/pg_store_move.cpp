/*
 * Moves one station's own counter and record lines into the shared store in a single transaction.
 * The store's counter is locked, checked and set to the station's, and each line is inserted
 * unless its digest is already there. Any failure rolls back and is reported with "; nothing was
 * moved".
 */
#include "store/postgres/pg_store_move.h"

#include "store/postgres/pg_connection.h"
#include "store/postgres/pg_schema.h"

namespace lv::store {

namespace {

// Whether `a` is further along than `b` going in the step's direction, counted as sequence
// numbers that wrap in 32 bits (as a station's counter does).
bool FurtherThan(int32_t a, int32_t b, int32_t step)
{
    // The difference is read as signed, so a wrap counts as progress: a = -2147483648 and b =
    // 2147483647 give 1, which is further along with a positive step.
    const auto ahead = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    return step >= 0 ? ahead > 0 : ahead < 0;
}

StationMoveResult Refuse(PgConnection* db, std::string why)
{
    if (db)
        db->Exec("ROLLBACK");
    StationMoveResult r;
    r.refused = std::move(why) + "; nothing was moved";
    return r;
}

}  // namespace

StationMoveResult MoveStationIntoStore(const std::string& url, const StationMove& move)
{
    std::string why;
    std::unique_ptr<PgConnection> db = PgConnection::Open(url, why);
    if (!db)
        return Refuse(nullptr, why);
    StoreState state;
    // PrepareStore runs and commits its own transaction, so a failure here or just below leaves
    // nothing open to roll back.
    if (why = PrepareStore(*db, move.step, state); !why.empty())
        return Refuse(nullptr, why);
    if (state.step != move.step)
        return Refuse(nullptr, StepDiffersText(state.step, move.step));

    if (PgResult r = db->Exec("BEGIN"); !r.ok())
        return Refuse(db.get(), r.error());
    // FOR UPDATE holds the counter row until COMMIT, so reservations from other stations wait for
    // the move.
    PgResult row = db->Exec("SELECT mac_counter FROM lumivane_store FOR UPDATE");
    if (!row.ok() || row.rows() != 1)
        return Refuse(db.get(), "the store's counter cannot be read (" + row.error() + ")");
    const int32_t inStore = std::stoi(row.text(0, 0));
    // Equal counters are not further along, so the same station can be moved again.
    if (FurtherThan(inStore, move.counter, move.step))
        return Refuse(db.get(), "the store already holds the MAC counter " + std::to_string(inStore) +
                                    ", further along than this station's " + std::to_string(move.counter));
    if (PgResult r = db->Exec("UPDATE lumivane_store SET mac_counter = $1", {std::to_string(move.counter)}); !r.ok())
        return Refuse(db.get(), r.error());
    StationMoveResult result;
    for (const std::string& line : move.lines) {
        PgResult r = db->Exec(
            "INSERT INTO lumivane_station_log (entry, moved_sha256)"
            " VALUES ($1::jsonb, encode(sha256(convert_to($1::jsonb::text, 'UTF8')), 'hex')) ON CONFLICT (moved_sha256) DO NOTHING",
            {line});
        if (!r.ok())
            return Refuse(db.get(), "a line of the station record was not taken (" + r.error() + ")");
        // A line already moved conflicts on its digest and adds 0 rows, so linesAdded counts only
        // new lines.
        result.linesAdded += r.affectedRows();
    }
    if (PgResult r = db->Exec("COMMIT"); !r.ok())
        return Refuse(db.get(), r.error());
    result.counter = move.counter;
    return result;
}

}  // namespace lv::store
