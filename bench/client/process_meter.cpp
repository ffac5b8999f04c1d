/*
 * Reads CPU time through getrusage for this process and through wait4 for a spawned child, and
 * parses a field of /proc/self/status into MiB.
 */
#include "process_meter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace lv::bench {

namespace {
double Seconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6; }
}  // namespace

CpuTimes ProcessCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {Seconds(usage.ru_utime), Seconds(usage.ru_stime)};
}

// Needs the colon right after the name so that a field whose name only starts with `field` is
// skipped; "VmRSS:   20480 kB" gives 20480 / 1024 = 20 MiB, since atof skips blanks and stops at
// "kB".
double StatusMiB(const char* field)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    const size_t length = std::strlen(field);
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kib = std::atof(line + length + 1);
            break;
        }
    }
    std::fclose(status);
    return kib / 1024.0;
}

ChildRun RunAndMeasure(const std::vector<std::string>& argv)
{
    ChildRun run;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    // Searches PATH for args[0]; stderr stays shared with this process.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // On a failed spawn or wait, ok is false and all times are 0.
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    // wait4 gives the rusage of this child alone, not of this process.
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child ended by a signal counts as failed.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.cpu = {Seconds(usage.ru_utime), Seconds(usage.ru_stime)};
    return run;
}

}  // namespace lv::bench
