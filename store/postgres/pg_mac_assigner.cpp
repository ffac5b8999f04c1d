/*
 * Hands out line-wide MAC counters from PostgreSQL in two statements per camera. Reserve advances
 * the counter and records a 'reserved' row, the caller's send runs, and Settle marks that row
 * given or unsent. Open refuses a store whose step differs from the station's. One mutex
 * serialises each statement on the shared connection, but another camera's Reserve can run between
 * one camera's Reserve and Settle.
 */
#include "store/postgres/pg_mac_assigner.h"

#include <unistd.h>

#include "base/trace.h"
#include "store/postgres/pg_connection.h"
#include "store/postgres/pg_schema.h"

namespace lv::store {

namespace {

// Advances the counter by the store's step, wrapping in 32 bits as a station's counter does,
// and reserves the address, in one statement. No row when the store's step is not $1.
constexpr const char* kReserve =
    "WITH next AS ("
    " UPDATE lumivane_store SET mac_counter ="
    "  (((mac_counter::bigint + mac_step) % 4294967296 + 6442450944) % 4294967296 - 2147483648)::integer"
    " WHERE mac_step = $1 RETURNING mac_counter)"
    " INSERT INTO lumivane_mac (counter, mac, state, host, pid, address)"
    " SELECT mac_counter,"
    "  '00-00-' || regexp_replace(lpad(to_hex(mac_counter), 8, '0'), '(..)(..)(..)(..)', '\\1-\\2-\\3-\\4'),"
    "  'reserved', $2, $3, $4 FROM next"
    " RETURNING counter";

// Only a row still 'reserved' changes, so settling one already settled touches nothing and still
// reports success.
constexpr const char* kSettle =
    "UPDATE lumivane_mac SET state = $2, settled_at = now() WHERE counter = $1 AND state = 'reserved'";

std::string HostName()
{
    char name[256] = {};
    // The buffer is zeroed and one byte short is passed, so the name stays terminated even when
    // gethostname truncates it.
    return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}

}  // namespace

std::string StoreUnreachableText(const std::string& url, const std::string& reason)
{
    return "the store " + url + " cannot be reached (" + reason + ")";
}

std::unique_ptr<PgMacAssigner> PgMacAssigner::Open(const std::string& url, int32_t stationStep, std::string& why)
{
    std::unique_ptr<PgConnection> db = PgConnection::Open(url, why);
    if (!db)
        return nullptr;
    StoreState state;
    if (std::string failed = PrepareStore(*db, stationStep, state); !failed.empty()) {
        why = failed;
        return nullptr;
    }
    // PrepareStore keeps an existing store's step, so this catches a station configured
    // differently from the line.
    if (state.step != stationStep) {
        why = StepDiffersText(state.step, stationStep);
        return nullptr;
    }
    return std::unique_ptr<PgMacAssigner>(new PgMacAssigner(std::move(db), stationStep));
}

PgMacAssigner::PgMacAssigner(std::unique_ptr<PgConnection> db, int32_t step) : m_db(std::move(db)), m_step(step) {}

PgMacAssigner::~PgMacAssigner() = default;

// The counter wraps in 32 bits: 2147483647 with step 1 becomes 2147483648, and (2147483648 +
// 6442450944) % 4294967296 - 2147483648 = -2147483648. The host, process and camera address go
// into the row, so a reservation left behind can be traced.
std::string PgMacAssigner::Reserve(const std::string& address, int32_t& counter)
{
    std::lock_guard lock(m_mutex);
    PgResult r = m_db->Exec(kReserve, {std::to_string(m_step), HostName(), std::to_string(::getpid()), address});
    if (!r.ok())
        return m_db->broken() ? StoreUnreachableText(m_db->url(), r.error())
                              : "the store refused the reservation (" + r.error() + ")";
    // No row means the UPDATE matched nothing, so the store's step is no longer m_step; its actual
    // step is read for the message, or 0 if that read fails.
    if (r.rows() != 1) {
        PgResult step = m_db->Exec("SELECT mac_step FROM lumivane_store");
        const int32_t storeStep = step.ok() && step.rows() == 1 ? std::stoi(step.text(0, 0)) : 0;
        return StepDiffersText(storeStep, m_step);
    }
    counter = std::stoi(r.text(0, 0));
    return {};
}

std::string PgMacAssigner::Settle(int32_t counter, bool sent)
{
    std::lock_guard lock(m_mutex);
    PgResult r = m_db->Exec(kSettle, {std::to_string(counter), sent ? "given" : "unsent"});
    if (r.ok())
        return {};
    Trace("store: reservation %d not settled: %s\n", counter, r.error().c_str());
    return r.error();
}

MacGrant PgMacAssigner::Assign(const std::string& address, const MacSend& send)
{
    MacGrant grant;
    grant.refused = Reserve(address, grant.counter);
    if (!grant.refused.empty())
        return grant;
    // An empty send counts as not sent, and the reservation is settled as unsent.
    grant.sent = send && send(grant.counter);
    if (std::string why = Settle(grant.counter, grant.sent); !why.empty())
        grant.unsaved = "the store could not note the address " + std::string(grant.sent ? "given" : "unsent") + " (" +
                        why + "): its reservation " + std::to_string(grant.counter) + " stays, and it is never handed out again";
    return grant;
}

}  // namespace lv::store
