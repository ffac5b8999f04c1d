/*
 * Shows each camera's progress on one output. Update keeps one entry per address, in the order the
 * cameras first reported, and ignores a repeat of the same step and percentage. Away from a
 * terminal it prints a line only when the step or the tens digit changes. On a terminal it redraws
 * every bar on one line, and Finish ends that line.
 */
#include "cli/progress_display.h"

#include <algorithm>

namespace lv::cli {

namespace {
constexpr int kBarWidth = 20;
}  // namespace

std::string ProgressDisplay::Bar(const std::string& address, const std::string& step, int percent)
{
    // Clamped so that an out-of-range percentage never yields a negative fill.
    const int p = std::clamp(percent, 0, 100);
    // At 25 % this is 25 * 20 / 100 = 5 '#' and 15 spaces.
    const int filled = p * kBarWidth / 100;
    char number[8];
    std::snprintf(number, sizeof number, "%3d%%", p);
    return address + " " + step + " [" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(kBarWidth - filled), ' ') + "] " + number;
}

void ProgressDisplay::Update(const std::string& address, const std::string& step, int percent)
{
    auto it = std::find_if(m_shown.begin(), m_shown.end(), [&](const Shown& s) { return s.address == address; });
    if (it == m_shown.end())
        it = m_shown.insert(m_shown.end(), Shown{address, {}, -1});
    if (it->step == step && it->percent == percent)
        return;
    // A log gets a line per tenth, not a hundred lines per transfer.
    const bool tenth = it->step != step || percent / 10 != it->percent / 10;
    it->step = step;
    it->percent = percent;
    if (!m_terminal) {
        if (!tenth)
            return;
        std::fprintf(m_out, "%s: %s %d%%\n", address.c_str(), step.c_str(), percent);
        std::fflush(m_out);
        return;
    }
    std::string line = "\r";
    for (const Shown& s : m_shown)
        line += Bar(s.address, s.step, s.percent) + "  ";
    line += "\x1b[K";   // clears what a longer line left behind
    std::fputs(line.c_str(), m_out);
    std::fflush(m_out);
    m_lineOpen = true;
}

void ProgressDisplay::Finish()
{
    if (m_lineOpen)
        std::fputs("\n", m_out);
    m_lineOpen = false;
}

}  // namespace lv::cli
