/*
 * Formats each line into a 1024-byte buffer before taking the lock, so a longer line is cut to
 * 1023 characters. The write and flush happen under the lock, and a null stream drops the line.
 */
#include "base/trace.h"

#include <cstdarg>
#include <mutex>

namespace lv {

namespace {
std::mutex g_traceMutex;              // guards g_traceStream and the writes
std::FILE* g_traceStream = stdout;
}  // namespace

void SetTraceStream(std::FILE* stream)
{
    std::lock_guard lock(g_traceMutex);
    g_traceStream = stream;
}

void Trace(const char* fmt, ...)
{
    char line[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    std::lock_guard lock(g_traceMutex);
    if (!g_traceStream)
        return;
    std::fputs(line, g_traceStream);
    std::fflush(g_traceStream);
}

}  // namespace lv
