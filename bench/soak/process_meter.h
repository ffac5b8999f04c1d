#pragma once
// What a long run watches of its own process, once a second: resident memory, open descriptors
// and threads, and whether they stayed flat.

#include <string>
#include <vector>

namespace lv::soak {

struct ProcessSample {
    double rssMiB = 0;   // VmRSS
    int fds = 0;         // entries of /proc/self/fd
    int threads = 0;     // Threads of /proc/self/status
};

ProcessSample SampleSelf();

struct Figure {
    double first = 0, last = 0, max = 0;
    double early = 0, late = 0;   // the highest of the first and of the last quarter after warm-up
};

struct SoakReport {
    Figure rss, fds, threads;
    bool flat = false;
    std::string why;   // what grew, when not flat
};

// Flat: after `warmupSamples`, the last quarter's highest stays within the margins of the first
// quarter's highest (memory: 10 % plus 16 MiB; descriptors and threads: 4 each).
SoakReport Judge(const std::vector<ProcessSample>& samples, size_t warmupSamples);

std::string Describe(const SoakReport& report);

}  // namespace lv::soak
