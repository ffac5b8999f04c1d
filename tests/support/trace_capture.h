#pragma once
// Captures the trace lines a test makes, in place of standard output.
#include <cstdio>
#include <string>

#include "base/trace.h"

namespace lv::test {

// Trace lines written while it lives.
class TraceCapture {
public:
    TraceCapture() : m_file(std::tmpfile()) { SetTraceStream(m_file); }
    ~TraceCapture()
    {
        SetTraceStream(stdout);
        if (m_file)
            std::fclose(m_file);
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;
    std::string text() const
    {
        std::string all;
        if (!m_file)
            return all;
        std::fflush(m_file);
        std::rewind(m_file);
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, m_file)) > 0;)
            all.append(buf, n);
        return all;
    }

private:
    std::FILE* m_file;
};

}  // namespace lv::test
