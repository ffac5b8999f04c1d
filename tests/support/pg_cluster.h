#pragma once
// A throwaway PostgreSQL server for tests of the shared store: a cluster of its own in a
// temporary folder, its socket in that folder, listening on one loopback address of the test's
// own network and nowhere else. The server refuses to run as root, so where the tests run as
// root (CI) the cluster belongs to the user nobody and runs as it. It never touches a server
// the machine runs already (Debian's package starts one on 5432).
//
// Connections over TCP need a password (scram-sha-256): the tests reach it as a station does,
// with the password in a PGPASSFILE and never in the URL.
//
// The server is the test's child, not a daemon, and gets SIGQUIT (an immediate stop) when the
// test's process ends, however it ends: a case that times out leaves no server behind.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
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
        const int log = ::open((m_dir / "log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (log < 0)
            return false;
        std::vector<std::string> args = {"/usr/bin/setpriv"};
        if (::geteuid() == 0)
            args.insert(args.end(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
        args.insert(args.end(), {"--pdeathsig", "QUIT", m_bin + "/postgres", "-D", (m_dir / "data").string()});
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, log, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(log);
        if (spawned != 0) {
            m_pid = -1;
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const ProcessRun ready = AsServer(m_bin + "/pg_isready", {"-q", "-h", (m_dir / "sock").string(), "-p",
                                                                      std::to_string(kPort), "-U", kUser});
            if (ready.exitCode == 0) {
                m_running = true;
                return true;
            }
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::ifstream in(m_dir / "log");
        std::ostringstream text;
        text << in.rdbuf();
        m_lastError = text.str();
        Stop(true);
        return false;
    }
    // `immediate`: as a crash would, without a checkpoint (SIGQUIT); else a fast shutdown.
    bool Stop(bool immediate = false)
    {
        m_running = false;
        if (m_pid <= 0)
            return false;
        ::kill(m_pid, immediate ? SIGQUIT : SIGINT);
        int status = 0;
        const bool ended = ::waitpid(m_pid, &status, 0) == m_pid;
        m_pid = -1;
        return ended;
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
    pid_t m_pid = -1;
};

}  // namespace lv::test
