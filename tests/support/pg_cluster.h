#pragma once
// A throwaway PostgreSQL server for tests of the shared store: a cluster of its own in a
// temporary folder, its socket in that folder, listening on one loopback address of the test's
// own network and nowhere else. The server refuses to run as root, so where the tests run as
// root (CI) the cluster belongs to the user nobody and runs as it. It never touches a server
// the machine runs already (Debian's package starts one on 5432).
//
// Connections over TCP need a password (scram-sha-256): the tests reach it as a station does,
// with the password in a PGPASSFILE and never in the URL.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "case_address.h"
#include "run_process.h"

namespace lv::test {

class PgCluster {
public:
    static constexpr uint16_t kPort = 15432;
    static constexpr const char* kUser = "lumivane";
    static constexpr uid_t kNobody = 65534;

    // Makes the cluster and starts it on CaseAddress(`host`). missing() says what stopped it.
    explicit PgCluster(int host = 250, bool durable = false) : m_ip(CaseAddress(host))
    {
        m_bin = FindServer();
        if (m_bin.empty()) {
            m_missing = "the PostgreSQL server (package postgresql) is not installed under /usr/lib/postgresql";
            return;
        }
        char tmpl[] = "/tmp/lumivane-pg-XXXXXX";
        if (!::mkdtemp(tmpl)) {
            m_missing = "no temporary folder for the cluster";
            return;
        }
        m_dir = tmpl;
        std::random_device random;
        m_password = "lv-test-" + std::to_string(random()) + std::to_string(random());
        std::ofstream(m_dir / "pwfile") << m_password << "\n";
        std::filesystem::create_directories(m_dir / "sock");
        if (::geteuid() == 0) {
            for (const char* p : {"", "pwfile", "sock"})
                if (::chown((m_dir / p).c_str(), kNobody, kNobody) != 0)
                    m_missing = "cannot give the cluster's folder to nobody";
        }
        // The password file is the client's: libpq ignores one that others may read.
        {
            std::ofstream pass(m_dir / "pgpass");
            pass << m_ip << ":" << kPort << ":*:" << kUser << ":" << m_password << "\n";
        }
        ::chmod((m_dir / "pgpass").c_str(), 0600);
        ::setenv("PGPASSFILE", (m_dir / "pgpass").c_str(), 1);

        const ProcessRun init = AsServer(m_bin + "/initdb",
                                         {"-D", (m_dir / "data").string(), "-U", kUser, "--pwfile=" + (m_dir / "pwfile").string(),
                                          "--auth-local=trust", "--auth-host=scram-sha-256", "-E", "UTF8",
                                          "--locale=C", "--no-sync"});
        if (init.exitCode != 0) {
            m_missing = "initdb failed: " + init.err + init.out;
            return;
        }
        std::ofstream conf(m_dir / "data" / "postgresql.conf", std::ios::app);
        conf << "listen_addresses = '" << m_ip << "'\n"
             << "port = " << kPort << "\n"
             << "unix_socket_directories = '" << (m_dir / "sock").string() << "'\n"
             << "max_connections = 60\n";
        if (!durable)   // a server crash (stop -m immediate) keeps every commit; a machine crash is not tested
            conf << "fsync = off\nfull_page_writes = off\n";
        conf.close();
        if (!Start())
            m_missing = "the test cluster did not start: " + m_lastError;
    }
    ~PgCluster()
    {
        if (m_running)
            Stop(true);
        if (!m_dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
        }
    }
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // Empty when the server runs; else what this machine lacks.
    const std::string& missing() const { return m_missing; }

    bool Start()
    {
        const ProcessRun run = AsServer(m_bin + "/pg_ctl", {"-D", (m_dir / "data").string(), "-l", (m_dir / "log").string(),
                                                            "-w", "-t", "60", "start"});
        m_running = run.exitCode == 0;
        m_lastError = run.err + run.out;
        return m_running;
    }
    // `immediate`: as a crash would, without a checkpoint.
    bool Stop(bool immediate = false)
    {
        const ProcessRun run = AsServer(m_bin + "/pg_ctl", {"-D", (m_dir / "data").string(), "-m",
                                                            immediate ? "immediate" : "fast", "-w", "-t", "60", "stop"});
        m_running = false;
        return run.exitCode == 0;
    }

    // The station's URL: no password, which comes from PGPASSFILE.
    std::string url(const std::string& db = "postgres") const
    {
        return "postgresql://" + std::string(kUser) + "@" + m_ip + ":" + std::to_string(kPort) + "/" + db;
    }
    const std::string& password() const { return m_password; }
    const std::string& ip() const { return m_ip; }
    // Runs SQL through psql over the socket folder (trust), for checks that must not go through
    // the code under test; returns psql's unaligned, tuples-only output.
    ProcessRun Sql(const std::string& sql) const
    {
        return AsServer(m_bin + "/psql", {"-h", (m_dir / "sock").string(), "-p", std::to_string(kPort), "-U", kUser, "-d",
                                          "postgres", "-X", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-c", sql});
    }

private:
    static std::string FindServer()
    {
        std::error_code ec;
        std::vector<std::string> found;
        for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
            if (std::filesystem::exists(version.path() / "bin" / "initdb") && std::filesystem::exists(version.path() / "bin" / "psql"))
                found.push_back((version.path() / "bin").string());
        std::sort(found.begin(), found.end());
        return found.empty() ? std::string() : found.back();
    }
    ProcessRun AsServer(const std::string& program, const std::vector<std::string>& args) const
    {
        if (::geteuid() != 0)
            return RunProcess(program, args, 120000);
        std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups", program};
        all.insert(all.end(), args.begin(), args.end());
        return RunProcess("/usr/bin/setpriv", all, 120000);
    }

    std::string m_ip;
    std::string m_bin;
    std::filesystem::path m_dir;
    std::string m_password;
    std::string m_missing;
    std::string m_lastError;
    bool m_running = false;
};

}  // namespace lv::test
