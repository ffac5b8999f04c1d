#pragma once
// What the display itself measures for the statistics line: how many new pictures it drew per
// second, and how long each took from the socket read that completed its frame to its draw.
// UI thread only (the views' paint calls), like the views that own it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace lv {

struct DisplayFigures {
    double picturesPerSecond = 0;   // new pictures drawn, over the window
    double latencyMedianMs = -1;    // socket to draw, over the window; -1 without a measure
    double latencyMaxMs = -1;
};

class DisplayMeter {
public:
    // A new picture was drawn at `nowNs`; `receivedNs` is its frame's read time, or kNoTime.
    void Shown(int64_t nowNs, int64_t receivedNs);
    // The figures over the `windowNs` before `nowNs`.
    DisplayFigures Over(int64_t nowNs, int64_t windowNs) const;

private:
    struct Entry {
        int64_t shownNs = 0;
        int64_t latencyNs = -1;
    };
    // The last pictures drawn, oldest overwritten: two seconds of 60 fps and more.
    std::array<Entry, 256> m_entries{};
    size_t m_next = 0;
    size_t m_count = 0;
};

}  // namespace lv
