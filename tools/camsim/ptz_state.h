#pragma once
// The pan/tilt head's presets and cruise groups: 128 named presets in each of 4 groups, and per
// group the list of presets that a cruise visits with their intervals. 0:19 adds a preset and
// appends it to its group's cruise, 0:20 deletes it from both, 0:32 reads it all back as the
// 16,444-byte information record.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "control/replies.h"
#include "control_options.h"

namespace camsim {

class PtzState {
public:
    PtzState() = default;
    explicit PtzState(std::span<const PresetSeed> seeds);

    // 0:19 body: preset index, group, interval, 26-byte name. False when the body or its
    // numbers are out of range (nothing changes then).
    bool add(std::span<const uint8_t> body);
    // 0:20 body: preset index, group.
    bool remove(std::span<const uint8_t> body);

    bool add(int group, int preset, const std::string& name, int interval);
    bool remove(int group, int preset);

    std::vector<uint8_t> record() const;

    const std::string& name(int group, int preset) const { return m_names[group][preset]; }
    const std::vector<lv::CruiseEntry>& cruise(int group) const { return m_cruise[group]; }

private:
    std::array<std::array<std::string, lv::kPresetsPerGroup>, lv::kCruiseGroups> m_names;
    std::array<std::vector<lv::CruiseEntry>, lv::kCruiseGroups> m_cruise;
};

}  // namespace camsim
