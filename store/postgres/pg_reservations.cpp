/*
 * Lists rows of lumivane_mac for the operator over a connection opened for each call. One query
 * serves both lists, since the parameter 'all' turns off the state filter.
 */
#include "store/postgres/pg_reservations.h"

#include "store/postgres/pg_connection.h"

namespace lv::store {

namespace {

std::string Read(const std::string& url, bool unsettledOnly, std::vector<MacReservation>& out)
{
    std::string why;
    std::unique_ptr<PgConnection> db = PgConnection::Open(url, why);
    if (!db)
        return why;
    PgResult r = db->Exec(
        "SELECT counter, mac, state, host, pid, address,"
        " to_char(reserved_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')"
        " FROM lumivane_mac WHERE $1 = 'all' OR state = 'reserved' ORDER BY counter",
        {unsettledOnly ? "reserved" : "all"});
    // 42P01 is an undefined table: a store never prepared has no reservations, so that gives an
    // empty list, not an error.
    if (!r.ok())
        return r.state() == "42P01" ? std::string() : "the store's reservations cannot be read (" + r.error() + ")";
    // Rows are appended to out, which is not cleared first.
    for (int row = 0; row < r.rows(); ++row)
        out.push_back({std::stoi(r.text(row, 0)), r.text(row, 1), r.text(row, 2), r.text(row, 3),
                       std::stoi(r.text(row, 4)), r.text(row, 5), r.text(row, 6)});
    return {};
}

}  // namespace

std::string ReservationsLeft(const std::string& url, std::vector<MacReservation>& out) { return Read(url, true, out); }

std::string AllReservations(const std::string& url, std::vector<MacReservation>& out) { return Read(url, false, out); }

}  // namespace lv::store
