#pragma once
// Diagnostic trace lines, on standard output by default. Every line is written whole and
// flushed, so lines from the stream thread, the control worker and the UI thread never
// interleave mid-line.

#include <cstdio>

namespace lv {

void Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Where trace lines go from now on: a stream, or null for nowhere. The command-line tool keeps
// its standard output for its report.
void SetTraceStream(std::FILE* stream);

}  // namespace lv
