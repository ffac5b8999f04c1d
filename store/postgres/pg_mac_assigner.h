#pragma once
// The MAC counter of a whole production line, kept in PostgreSQL.
//
// Each assignment is one statement, so one transaction: it advances the counter under the
// store row's lock and reserves the new address in lumivane_mac, in one commit, before the 2:5
// goes out. Once the send returned, the reservation is marked given (the message went out
// whole; the camera never acknowledges) or unsent. A station that dies between the two leaves
// its reservation behind as "reserved": the counter has moved past it, so the address is never
// handed out again, and the row says which station, which camera and when, for the operator
// to settle (README: "A reservation left behind").
//
// A store that cannot be reached refuses the assignment and nothing is sent: falling back to a
// station's own counter would give duplicates.

#include <memory>
#include <mutex>
#include <string>

#include "store/mac_assigner.h"

namespace lv::store {

class PgConnection;

class PgMacAssigner final : public MacAssigner {
public:
    // Connects and prepares the store (made with `stationStep` if it is new). Nothing, and
    // `why` for the operator, when the store cannot be reached or its step is not
    // `stationStep`; then nothing may be sent.
    static std::unique_ptr<PgMacAssigner> Open(const std::string& url, int32_t stationStep, std::string& why);
    ~PgMacAssigner() override;

    MacGrant Assign(const std::string& address, const MacSend& send) override;

private:
    PgMacAssigner(std::unique_ptr<PgConnection> db, int32_t step);
    std::string Reserve(const std::string& address, int32_t& counter);
    std::string Settle(int32_t counter, bool sent);

    std::mutex m_mutex;   // guards m_db: the cameras of one run share the connection
    std::unique_ptr<PgConnection> m_db;
    const int32_t m_step;
};

// "the store URL cannot be reached (REASON)", the refusal's words.
std::string StoreUnreachableText(const std::string& url, const std::string& reason);

}  // namespace lv::store
