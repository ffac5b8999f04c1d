#pragma once
// Diagnostic trace lines, on standard output by default. Every line is written whole and
// flushed, so lines from the stream thread, the control worker and the UI thread never
// interleave mid-line.

#include <cstdio>

// mingw-w64's C library takes C99 formats (%zu, %lld) only in its own printf, which the Windows
// build selects; the format check must know which one it is.
#ifdef __MINGW_PRINTF_FORMAT
#define LV_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define LV_PRINTF_FORMAT printf
#endif

namespace lv {

void Trace(const char* fmt, ...) __attribute__((format(LV_PRINTF_FORMAT, 1, 2)));

// Where trace lines go from now on: a stream, or null for nowhere. The command-line tool keeps
// its standard output for its report.
void SetTraceStream(std::FILE* stream);

}  // namespace lv
