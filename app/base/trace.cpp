/*
 * Formats one line into a fixed buffer, then writes it and flushes under a mutex.
 */
#include "app/base/trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace lv {

namespace {
std::mutex g_traceMutex;
}

void Trace(const char* fmt, ...)
{
    char line[1024];
    va_list args;
    va_start(args, fmt);
    // Output longer than 1023 characters is truncated.
    vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    std::lock_guard lock(g_traceMutex);
    std::fputs(line, stdout);
    std::fflush(stdout);
}

}  // namespace lv
