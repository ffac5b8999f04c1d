// The lumivane-camsim program as scripts and end-to-end tests use it: --help, the ready line,
// a stream client, and a clean stop on SIGINT and SIGTERM.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "stream_test_support.h"

// Declared for posix_spawn, which hands the child the test's own environment.
extern char** environ;

namespace camsim {
namespace {

// The program lives under LV_BINARY_DIR, or under the working directory when that variable is
// unset.
std::string ProgramPath()
{
    const char* dir = std::getenv("LV_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/tools/camsim/lumivane-camsim";
}

// One run of the program with its standard output on a pipe.
class Program {
public:
    // Spawns the program by path, with no PATH search, its standard output on the write end of a
    // pipe; a failed pipe or spawn leaves m_pid at -1, so started() is false.
    explicit Program(std::vector<std::string> args)
    {
        args.insert(args.begin(), ProgramPath());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // posix_spawn needs the argument list ended by a null pointer.
        argv.push_back(nullptr);
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // The child drops its copy of the read end; only the parent reads.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_out = fds[0];
    }
    // A child not yet reaped by WaitExit is killed and waited for, so a failing test leaves
    // neither a running program nor a zombie.
    ~Program()
    {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    bool started() const { return m_pid > 0; }

    // The first line starting with `prefix`, read within timeoutMs; empty when none came.
    std::string WaitForLine(const std::string& prefix, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            size_t nl;
            // Buffered lines are checked before polling again; every consumed line, matching or
            // not, is kept in m_all for ReadAll, and a partial line stays in m_buffer.
            while ((nl = m_buffer.find('\n')) != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                m_all += line + "\n";
                if (line.starts_with(prefix))
                    return line;
            }
            pollfd pfd{m_out, POLLIN, 0};
            if (::poll(&pfd, 1, 100) == 1) {
                char buf[4096];
                long n = ::read(m_out, buf, sizeof buf);
                // End of output or a read error ends the wait early.
                if (n <= 0)
                    break;
                m_buffer.append(buf, static_cast<size_t>(n));
            }
        }
        return {};
    }
    // Everything the program writes until it closes its output or timeoutMs pass.
    std::string ReadAll(int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd pfd{m_out, POLLIN, 0};
            if (::poll(&pfd, 1, 100) != 1)
                continue;
            char buf[4096];
            long n = ::read(m_out, buf, sizeof buf);
            if (n <= 0)
                break;
            m_buffer.append(buf, static_cast<size_t>(n));
        }
        // The lines WaitForLine consumed come first, then everything not yet split into lines, so
        // no output read earlier is lost.
        return m_all + m_buffer;
    }

    void Signal(int sig) { ::kill(m_pid, sig); }
    // The exit status, or -1 when the program has not ended within timeoutMs.
    int WaitExit(int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            // Polls without blocking every 20 ms; m_exited keeps the destructor from killing a
            // reaped pid, and a death by signal is reported as 128 plus the signal, 137 for
            // SIGKILL.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_exited = false;
    std::string m_buffer, m_all;
};

TEST(StreamProgram, HelpDocumentsBothSidesAndExits)
{
    Program p({"--help"});
    ASSERT_TRUE(p.started());
    const std::string out = p.ReadAll(20000);
    EXPECT_EQ(p.WaitExit(20000), 0);
    for (const char* name : {"--help", "--bind", "--control-port", "--stream-port", "--size", "--codec", "--gop",
                             "--start-mid-gop", "--no-preamble", "--g726-encoder", "--ir-broken", "--lights-broken",
                             "--fault-silence", "--fault-drip", "--refuse-stream"})
        EXPECT_NE(out.find(name), std::string::npos) << name;
}

TEST(StreamProgram, BadOptionFails)
{
    Program p({"--codec=vp9"});
    ASSERT_TRUE(p.started());
    // 2 is the exit status for a refused option.
    EXPECT_EQ(p.WaitExit(20000), 2);
}

TEST(StreamProgram, ServesAClientAndStopsCleanlyOnEitherSignal)
{
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
        // Port 0 on both sides lets the system pick free ports, which the ready line then reports.
        Program p({"--stream-port=0", "--control-port=0", "--size=320x240", "--loop-seconds=0.4", "--gop=5"});
        ASSERT_TRUE(p.started());
        const std::string prefix = "camsim: listening stream 127.0.0.1:";
        const std::string line = p.WaitForLine(prefix, 60000);
        ASSERT_FALSE(line.empty()) << "no ready line";
        // The stream port runs from the prefix to the next space, where the control address
        // begins.
        const size_t portEnd = line.find(' ', prefix.size());
        ASSERT_NE(portEnd, std::string::npos);
        EXPECT_TRUE(line.substr(portEnd).starts_with(" control 127.0.0.1:")) << line;
        EXPECT_NE(line.substr(portEnd), " control 127.0.0.1:0") << "the bound control port, not the one asked for";
        test::StreamClient client(static_cast<uint16_t>(std::stoi(line.substr(prefix.size(), portEnd - prefix.size()))));
        ASSERT_TRUE(client.connected());
        auto hello = client.Read(16);
        ASSERT_EQ(hello.size(), 16u);
        // Byte 2 of the hello is the third identity byte, 21 by default.
        EXPECT_EQ(hello[2], 21);
        ASSERT_TRUE(client.ReadFrame());
        // The signal comes only after a whole frame, so the stop is tested on a serving program;
        // exit status 0 and the client's connection closing show a clean stop.
        p.Signal(sig);
        EXPECT_EQ(p.WaitExit(20000), 0);
        EXPECT_TRUE(client.ClosedWithin(test::kPatienceMs));
    }
}

}  // namespace
}  // namespace camsim
