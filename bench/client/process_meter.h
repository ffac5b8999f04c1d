#pragma once
// What the benchmark reads about processes: this process's CPU time, its resident memory from
// /proc/self/status, and the CPU time of a child program (the ffmpeg tool) from wait4.
#include <string>
#include <vector>

namespace lv::bench {

struct CpuTimes {
    double user = 0;   // seconds
    double sys = 0;
    double total() const { return user + sys; }
    CpuTimes operator-(const CpuTimes& o) const { return {user - o.user, sys - o.sys}; }
};

// This process, all its threads, ended ones included.
CpuTimes ProcessCpu();

// A "VmRSS"-style field of /proc/self/status in MiB; 0 when missing.
double StatusMiB(const char* field);

struct ChildRun {
    bool ok = false;   // ran and exited with status 0
    CpuTimes cpu;
    double wallSeconds = 0;
};

// Runs `argv` (looked up on PATH) with stdin and stdout on /dev/null and waits for it.
ChildRun RunAndMeasure(const std::vector<std::string>& argv);

}  // namespace lv::bench
