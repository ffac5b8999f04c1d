#pragma once
// Runs a program to its end and collects its standard output, standard error and exit status,
// for tests that drive the command-line tools as a factory script would.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "case_address.h"

extern char** environ;

namespace lv::test {

struct ProcessRun {
    int exitCode = -1;   // -1 when it did not exit normally
    std::string out;
    std::string err;
    bool killed = false;   // it was still running after the limit
};

// `limitMs` >= 0: a program still running that long after its start is killed.
inline ProcessRun RunProcess(const std::string& program, const std::vector<std::string>& args, int limitMs = -1)
{
    ProcessRun run;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned == 0) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        std::string* sinks[2] = {&run.out, &run.err};
        int open = 2;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (open > 0) {
            int waitMs = -1;
            if (limitMs >= 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
                if (left.count() <= 0 && !run.killed) {
                    ::kill(pid, SIGKILL);
                    run.killed = true;
                }
                waitMs = run.killed ? -1 : static_cast<int>(left.count()) + 1;
            }
            const int ready = ::poll(fds, 2, waitMs);
            if (ready < 0)
                break;
            if (ready == 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buf[4096];
                const long n = ::read(fds[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    fds[i].fd = -1;
                    --open;
                } else {
                    sinks[i]->append(buf, static_cast<size_t>(n));
                }
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(out[0]);
    ::close(err[0]);
    return run;
}

// RunProcess for a test that spells its network "{net}" (case_address.h), in the arguments and
// in the output it expects.
inline ProcessRun RunInCaseNetwork(const std::string& program, std::vector<std::string> args, int limitMs = -1)
{
    for (std::string& arg : args)
        arg = InCaseNetwork(arg);
    ProcessRun run = RunProcess(program, args, limitMs);
    run.out = FromCaseNetwork(run.out);
    run.err = FromCaseNetwork(run.err);
    return run;
}

}  // namespace lv::test
