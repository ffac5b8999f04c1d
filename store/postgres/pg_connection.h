#pragma once
// One libpq connection to the shared store, and the results of its statements. Every value
// from outside goes in as a parameter ($1, $2, ...), never into the statement's text.

#include <memory>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace lv::store {

class PgResult {
public:
    explicit PgResult(pg_result* result = nullptr);
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&& other) noexcept;

    // The statement ran: commands, or rows to read.
    bool ok() const;
    // Why not, on one line, without the server's hints.
    std::string error() const;
    // The SQLSTATE, "40001", "23505"; empty when there is none.
    std::string state() const;
    int rows() const;
    // Rows an INSERT, UPDATE or DELETE touched.
    int affectedRows() const;
    std::string text(int row, int column) const;
    bool null(int row, int column) const;

private:
    pg_result* m_result = nullptr;
};

class PgConnection {
public:
    // Connects to `url` (checked by CheckStoreUrl first); a server that does not answer within
    // `connectTimeoutS` seconds fails the connect. On failure `why` is the operator's sentence,
    // "the store URL cannot be reached (REASON)"; a URL refused is never repeated in it.
    static std::unique_ptr<PgConnection> Open(const std::string& url, std::string& why, int connectTimeoutS = 5);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    PgResult Exec(const std::string& sql, const std::vector<std::string>& params = {});
    // The connection broke (the server went away): a new one is needed.
    bool broken() const;
    const std::string& url() const { return m_url; }

private:
    PgConnection(pg_conn* conn, std::string url);
    pg_conn* m_conn;
    std::string m_url;
};

// The first line of a libpq message, without its "connection to server at ... failed: " and
// trailing line feed.
std::string PgMessageLine(const char* message);

}  // namespace lv::store
