/*
 * Wraps libpq for the store. PgConnection::Open checks the URL, connects and silences notices;
 * Exec sends each statement with its values as separate text parameters and returns a PgResult.
 * The PgResult owns the libpq result and clears it when it goes, and since it is move-only each
 * result is cleared once. PgMessageLine trims libpq's messages to the one line put into operator
 * text.
 */
#include "store/postgres/pg_connection.h"

#include <libpq-fe.h>

#include <cstdlib>

#include "base/trace.h"
#include "store/postgres/pg_url.h"

namespace lv::store {

// For example, "connection to server at ... failed: Connection refused\n" is cut at the line feed,
// then everything up to and including " failed: " (9 characters) goes, leaving "Connection
// refused".
std::string PgMessageLine(const char* message)
{
    std::string line = message ? message : "";
    if (const size_t end = line.find('\n'); end != std::string::npos)
        line.resize(end);
    // libpq 15 begins with where it tried, which the URL in our own message already says.
    if (const size_t failed = line.find(" failed: "); line.rfind("connection to server", 0) == 0 && failed != std::string::npos)
        line.erase(0, failed + 9);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    // An empty or null message still yields words for the operator's sentence.
    return line.empty() ? "no reason given" : line;
}

PgResult::PgResult(pg_result* result) : m_result(result) {}
PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}
PgResult::PgResult(PgResult&& other) noexcept : m_result(other.m_result) { other.m_result = nullptr; }
// Clears its own result before taking the other's; the other is left empty, so its destructor
// clears nothing.
PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    if (this != &other) {
        if (m_result)
            PQclear(m_result);
        m_result = other.m_result;
        other.m_result = nullptr;
    }
    return *this;
}

bool PgResult::ok() const
{
    // A null result counts as a fatal error, so ok() is false.
    const ExecStatusType status = m_result ? PQresultStatus(m_result) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string PgResult::error() const
{
    return m_result ? PgMessageLine(PQresultErrorMessage(m_result)) : "the connection to the store failed";
}

std::string PgResult::state() const
{
    const char* s = m_result ? PQresultErrorField(m_result, PG_DIAG_SQLSTATE) : nullptr;
    return s ? s : "";
}

int PgResult::rows() const { return m_result ? PQntuples(m_result) : 0; }

int PgResult::affectedRows() const
{
    const char* n = m_result ? PQcmdTuples(m_result) : nullptr;
    // libpq gives an empty string for statements that count no rows, and that becomes 0.
    return n && *n ? std::atoi(n) : 0;
}

std::string PgResult::text(int row, int column) const
{
    if (!m_result || row >= PQntuples(m_result) || column >= PQnfields(m_result))
        return {};
    return PQgetvalue(m_result, row, column);
}

bool PgResult::null(int row, int column) const
{
    return !m_result || row >= PQntuples(m_result) || PQgetisnull(m_result, row, column);
}

std::unique_ptr<PgConnection> PgConnection::Open(const std::string& url, std::string& why, int connectTimeoutS)
{
    why = CheckStoreUrl(url);
    if (!why.empty())
        return nullptr;
    // The URL comes last, so what it says wins over our defaults.
    const std::string timeout = std::to_string(connectTimeoutS);
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {timeout.c_str(), "lumivane", url.c_str(), nullptr};
    // The final 1 makes libpq read the dbname value as a whole connection string, so the URL's own
    // settings apply.
    pg_conn* conn = PQconnectdbParams(keywords, values, 1);
    if (!conn) {
        why = "out of memory";
        return nullptr;
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string reason = PgMessageLine(PQerrorMessage(conn));
        PQfinish(conn);
        Trace("store %s: connect failed: %s\n", url.c_str(), reason.c_str());
        why = "the store " + url + " cannot be reached (" + reason + ")";
        return nullptr;
    }
    // Our statements' notices ("relation already exists, skipping") are no news to anyone.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    Trace("store %s: connected\n", url.c_str());
    // The constructor is private, so Open is the only way to get a connection, and it returns one
    // only once it is connected.
    return std::unique_ptr<PgConnection>(new PgConnection(conn, url));
}

PgConnection::PgConnection(pg_conn* conn, std::string url) : m_conn(conn), m_url(std::move(url)) {}

PgConnection::~PgConnection() { PQfinish(m_conn); }

PgResult PgConnection::Exec(const std::string& sql, const std::vector<std::string>& params)
{
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& p : params)
        values.push_back(p.c_str());
    // Null types let the server infer each parameter's type; values go as text and the result
    // comes back as text, which is what text() reads.
    return PgResult(PQexecParams(m_conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                 nullptr, nullptr, 0));
}

bool PgConnection::broken() const { return PQstatus(m_conn) != CONNECTION_OK; }

}  // namespace lv::store
