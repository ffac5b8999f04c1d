/*
 * Keeps the last 256 draws in a ring buffer and turns them into pictures per second and latency
 * figures over a time window.
 */
#include "ui/video/display_meter.h"

#include <algorithm>
#include <vector>

#include "video/video_picture.h"

namespace lv {

void DisplayMeter::Shown(int64_t nowNs, int64_t receivedNs)
{
    // Latency is -1 when the picture has no read time or its read time lies after the draw. Such a
    // picture counts toward the rate but not the latency.
    m_entries[m_next] = {nowNs, receivedNs == kNoTime || receivedNs > nowNs ? -1 : nowNs - receivedNs};
    m_next = (m_next + 1) % m_entries.size();
    m_count = std::min(m_count + 1, m_entries.size());
}

DisplayFigures DisplayMeter::Over(int64_t nowNs, int64_t windowNs) const
{
    DisplayFigures figures;
    std::vector<int64_t> latencies;
    int shown = 0;
    for (size_t i = 0; i < m_count; ++i) {
        const Entry& e = m_entries[i];
        // The window is half-open, (now - window, now]. Storage order does not matter here.
        if (e.shownNs <= nowNs - windowNs || e.shownNs > nowNs)
            continue;
        ++shown;
        if (e.latencyNs >= 0)
            latencies.push_back(e.latencyNs);
    }
    if (windowNs > 0)
        figures.picturesPerSecond = shown * 1e9 / static_cast<double>(windowNs);
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        // For an even count this takes the lower middle value: with four latencies it picks index
        // 1.
        figures.latencyMedianMs = static_cast<double>(latencies[(latencies.size() - 1) / 2]) * 1e-6;
        figures.latencyMaxMs = static_cast<double>(latencies.back()) * 1e-6;
    }
    return figures;
}

}  // namespace lv
