#pragma once
// What one cruise group of the PTZ information record lists: in the order the head visits them,
// each preset's 1-based ID, its name and how long the head stays there.

#include <span>
#include <string>
#include <vector>

namespace lv {

struct CruiseRow {
    int id = 0;          // the entry's preset index + 1
    std::string name;    // the name of that preset in the same group
    int interval = 0;    // seconds
};

// The rows of group g (0..3); none for another group or a count of 0 or less. The record holds
// 128 entries and 128 presets per group: a larger count lists the 128 there are, and an entry
// naming a preset past the group's table keeps its ID and interval but has no name.
std::vector<CruiseRow> CruiseRows(std::span<const uint8_t> record, int group);

}  // namespace lv
