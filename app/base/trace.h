#pragma once
// Diagnostic trace lines on standard output. Every line is written whole and flushed, so lines
// from the stream thread, the control worker and the UI thread never interleave mid-line.

namespace lv {

void Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lv
