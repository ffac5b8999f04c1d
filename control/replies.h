#pragma once
// Layouts of the camera's replies on the control connection. The client reads each reply as a
// fixed-size block; these helpers read and (for the simulated camera) write the fields.
// Every accessor checks its bounds: a short or hostile reply reads as zeros.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lv {

// 0:100 lens correction: value and state, two signed 32-bit numbers, no header.
inline constexpr size_t kLensReplySize = 8;
// 0:101 head version: header, major and minor as signed bytes, two ignored bytes.
inline constexpr size_t kHeadVersionReplySize = 12;
// 0:104 head upgrade progress: header, then a 32-bit float percentage.
inline constexpr size_t kProgressReplySize = 12;
// The 0:104 reply's percentage (bytes 8 to 11, an IEEE float) cut toward zero; the header
// before it is not looked at. Missing bytes read as zeros. Nothing when the float is no
// percentage: not a number, infinite, negative, or beyond what cuts to 100.
std::optional<int> HeadUpgradePercent(std::span<const uint8_t> reply);
// 1:74 / 1:50 dead-pixel status: header, then the 24-byte status whose first field is the mode.
inline constexpr size_t kDpcReplySize = 32;
inline constexpr size_t kDpcInfoSize = 24;

// The PTZ information record, reply to 0:32.
inline constexpr size_t kPtzRecordSize = 16444;
inline constexpr int kCruiseGroups = 4;
inline constexpr int kPresetsPerGroup = 128;
inline constexpr size_t kPresetOffset = 44;
inline constexpr size_t kPresetSize = 28;
inline constexpr size_t kPresetNameSize = 26;
inline constexpr size_t kCruiseOffset = 14380;
inline constexpr size_t kCruiseSize = 516;
inline constexpr int kCruiseEntries = 128;

struct CruiseEntry {
    uint16_t presetIndex = 0;   // 0-based
    uint16_t interval = 0;      // seconds
};

// The name of preset p of group g; empty when out of range.
std::string PtzPresetName(std::span<const uint8_t> record, int group, int preset);
// The entry count of group g: the low 14 bits of its first word as a signed 14-bit number.
int PtzCruiseCount(std::span<const uint8_t> record, int group);
CruiseEntry PtzCruiseEntry(std::span<const uint8_t> record, int group, int entry);

// Writers for the simulated camera.
void PtzSetPresetName(std::span<uint8_t> record, int group, int preset, const std::string& name);
void PtzSetCruise(std::span<uint8_t> record, int group, uint32_t numberWord,
                  std::span<const CruiseEntry> entries);

}  // namespace lv
