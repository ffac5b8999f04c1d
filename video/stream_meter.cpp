/*
 * Keeps the receive time and size of the newest 512 frames in a ring, plus the last frame's codec
 * and size, all under one mutex; Over scans the ring to work out the rates.
 */
#include "video/stream_meter.h"

#include <algorithm>

namespace lv {

void StreamMeter::OnVideoFrame(const CompressedFrame& frame)
{
    std::lock_guard lock(m_mutex);
    m_entries[m_next] = {frame.receivedNs, frame.size};
    m_next = (m_next + 1) % m_entries.size();
    m_count = std::min(m_count + 1, m_entries.size());
    m_codec = frame.codec;
    m_width = frame.width;
    m_height = frame.height;
}

StreamFigures StreamMeter::Over(int64_t nowNs, int64_t windowNs) const
{
    StreamFigures figures;
    std::lock_guard lock(m_mutex);
    size_t frames = 0;
    double bytes = 0;
    // Scanning the first m_count slots covers every filled slot, both before and after the ring
    // wraps.
    for (size_t i = 0; i < m_count; ++i) {
        const Entry& e = m_entries[i];
        figures.lastFrameNs = std::max(figures.lastFrameNs, e.receivedNs);
        // The window is half-open: a frame exactly windowNs old is left out, and frames later than
        // nowNs are skipped but still set lastFrameNs.
        if (e.receivedNs <= nowNs - windowNs || e.receivedNs > nowNs)
            continue;
        ++frames;
        bytes += static_cast<double>(e.bytes);
    }
    if (windowNs > 0) {
        figures.framesPerSecond = static_cast<double>(frames) * 1e9 / static_cast<double>(windowNs);
        figures.bitsPerSecond = bytes * 8 * 1e9 / static_cast<double>(windowNs);
    }
    figures.codec = m_codec;
    figures.width = m_width;
    figures.height = m_height;
    return figures;
}

}  // namespace lv
