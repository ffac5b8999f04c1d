#include "control/cruise_list.h"

#include <algorithm>

#include "control/replies.h"

namespace lv {

std::vector<CruiseRow> CruiseRows(std::span<const uint8_t> record, int group)
{
    std::vector<CruiseRow> rows;
    const int count = std::min(PtzCruiseCount(record, group), kCruiseEntries);
    for (int i = 0; i < count; ++i) {
        const CruiseEntry entry = PtzCruiseEntry(record, group, i);
        // Out of range, the name lookup gives an empty name rather than the bytes of the next
        // group's presets.
        rows.push_back({entry.presetIndex + 1, PtzPresetName(record, group, entry.presetIndex), entry.interval});
    }
    return rows;
}

}  // namespace lv
