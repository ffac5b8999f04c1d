#pragma once
// How lumivane-cli shows the progress of long verbs (firmware transfers) on standard error,
// which the reports leave free: on a terminal one line of bars, one per camera, redrawn in
// place; otherwise a plain line each time a camera's step or the tens of its percentage change,
// for logs and scripts.
// Main thread only.

#include <cstdio>
#include <string>
#include <vector>

namespace lv::cli {

class ProgressDisplay {
public:
    ProgressDisplay(std::FILE* out, bool terminal) : m_out(out), m_terminal(terminal) {}

    void Update(const std::string& address, const std::string& step, int percent);
    // Ends the line of bars, so that what follows starts on a line of its own.
    void Finish();

    // One camera's bar: "127.0.0.1 upload [#####               ]  25%".
    static std::string Bar(const std::string& address, const std::string& step, int percent);

private:
    struct Shown {
        std::string address;
        std::string step;
        int percent = -1;
    };

    std::FILE* m_out;
    const bool m_terminal;
    std::vector<Shown> m_shown;   // in the order the cameras first reported
    bool m_lineOpen = false;
};

}  // namespace lv::cli
