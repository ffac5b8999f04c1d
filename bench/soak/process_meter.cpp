/*
 * Reads this process's resident memory, thread count and open descriptors from /proc, and judges a
 * series of such samples for growth. SampleSelf takes one sample; Judge turns each of the three
 * columns into a Figure and compares the peak of the last quarter with the peak of the first
 * quarter after warm-up; Describe formats the result as text. The three functions share no state,
 * so samples may be gathered at any pace before judging.
 */
#include "process_meter.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace lv::soak {

namespace {

// The number after "Name:" in /proc/self/status.
long StatusNumber(const char* name)
{
    std::ifstream in("/proc/self/status");
    const size_t length = std::strlen(name);
    for (std::string line; std::getline(in, line);) {
        // The ':' must follow the name directly, so a longer field starting with the same letters
        // is not taken; strtol skips the spaces after the colon.
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
    }
    // A missing field or an unreadable file gives -1.
    return -1;
}

int OpenDescriptors()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int n = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] != '.')
            ++n;
    }
    ::closedir(dir);
    // The descriptor opendir holds is listed too, so one is taken off; "." and ".." were already
    // skipped.
    return n - 1;   // the directory's own
}

Figure FigureOf(const std::vector<double>& values, size_t warmup)
{
    Figure f;
    if (values.empty())
        return f;
    f.first = values.front();
    f.last = values.back();
    f.max = *std::max_element(values.begin(), values.end());
    // Clamping keeps at least one sample after warm-up, and quarter is at least 1. Example: 100
    // samples with warmup 20 give quarter 20, so early is the peak of samples 20–39 and late the
    // peak of 80–99.
    warmup = std::min(warmup, values.size() - 1);
    const auto quarter = static_cast<std::ptrdiff_t>(std::max<size_t>(1, (values.size() - warmup) / 4));
    const auto start = values.begin() + static_cast<std::ptrdiff_t>(warmup);
    f.early = *std::max_element(start, start + quarter);
    f.late = *std::max_element(values.end() - quarter, values.end());
    return f;
}

template <class Get>
std::vector<double> Column(const std::vector<ProcessSample>& samples, Get get)
{
    std::vector<double> values;
    for (const ProcessSample& s : samples)
        values.push_back(static_cast<double>(get(s)));
    return values;
}

}  // namespace

ProcessSample SampleSelf()
{
    ProcessSample s;
    // VmRSS is reported in kB, hence the division by 1024.
    s.rssMiB = static_cast<double>(StatusNumber("VmRSS")) / 1024.0;
    s.fds = OpenDescriptors();
    s.threads = static_cast<int>(StatusNumber("Threads"));
    return s;
}

SoakReport Judge(const std::vector<ProcessSample>& samples, size_t warmupSamples)
{
    SoakReport r;
    r.rss = FigureOf(Column(samples, [](const ProcessSample& s) { return s.rssMiB; }), warmupSamples);
    r.fds = FigureOf(Column(samples, [](const ProcessSample& s) { return s.fds; }), warmupSamples);
    r.threads = FigureOf(Column(samples, [](const ProcessSample& s) { return s.threads; }), warmupSamples);
    // Example: an early peak of 200 MiB allows a late peak of up to 236 MiB.
    if (r.rss.late > r.rss.early * 1.10 + 16)
        r.why += "resident memory grew; ";
    if (r.fds.late > r.fds.early + 4)
        r.why += "open descriptors grew; ";
    if (r.threads.late > r.threads.early + 4)
        r.why += "threads grew; ";
    // An empty series is never flat, although no margin was exceeded.
    r.flat = !samples.empty() && r.why.empty();
    return r;
}

std::string Describe(const SoakReport& report)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "resident MiB  first %.1f  last %.1f  max %.1f  (after warm-up: first quarter's high %.1f, last quarter's %.1f)\n"
                  "descriptors   first %.0f  last %.0f  max %.0f  (%.0f, %.0f)\n"
                  "threads       first %.0f  last %.0f  max %.0f  (%.0f, %.0f)\n",
                  report.rss.first, report.rss.last, report.rss.max, report.rss.early, report.rss.late, report.fds.first,
                  report.fds.last, report.fds.max, report.fds.early, report.fds.late, report.threads.first,
                  report.threads.last, report.threads.max, report.threads.early, report.threads.late);
    return std::string(text) + (report.flat ? "verdict: flat\n" : "verdict: growing: " + report.why + "\n");
}

}  // namespace lv::soak
