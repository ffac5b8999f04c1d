/*
 * Reads fields of the PTZ record and of the 0:104 reply, and writes the PTZ fields for the
 * simulated camera. Each function first checks the group and index ranges, then checks that the
 * whole field lies inside the span; if either check fails, a reader returns empty or zero and a
 * writer does nothing.
 */
#include "control/replies.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "control/protocol.h"

namespace lv {

namespace {
bool GroupOk(int group) { return group >= 0 && group < kCruiseGroups; }

size_t PresetAt(int group, int preset)
{
    // Presets lie group after group: group 1, preset 2 starts at 44 + 130 * 28 = 3684, with its
    // name at 3686. The 512 presets end at 14380, where the cruise blocks begin.
    return kPresetOffset + (static_cast<size_t>(group) * kPresetsPerGroup + preset) * kPresetSize;
}

// Group 3's block ends at 14380 + 4 * 516 = 16444, the record's size.
size_t CruiseAt(int group) { return kCruiseOffset + static_cast<size_t>(group) * kCruiseSize; }
}  // namespace

std::string PtzPresetName(std::span<const uint8_t> record, int group, int preset)
{
    if (!GroupOk(group) || preset < 0 || preset >= kPresetsPerGroup)
        return {};
    const size_t at = PresetAt(group, preset) + 2;
    if (at + kPresetNameSize > record.size())
        return {};
    const char* name = reinterpret_cast<const char*>(record.data() + at);
    // A name that fills all 26 bytes with no zero is taken whole.
    return std::string(name, strnlen(name, kPresetNameSize));
}

int PtzCruiseCount(std::span<const uint8_t> record, int group)
{
    if (!GroupOk(group) || CruiseAt(group) + 4 > record.size())
        return 0;
    const uint32_t low14 = GetU32(record.data() + CruiseAt(group)) & 0x3FFF;
    // Low bits 0x3FFF read as 16383 - 16384 = -1, while 0x1FFF stays 8191.
    return low14 >= 0x2000 ? static_cast<int>(low14) - 0x4000 : static_cast<int>(low14);
}

CruiseEntry PtzCruiseEntry(std::span<const uint8_t> record, int group, int entry)
{
    if (!GroupOk(group) || entry < 0 || entry >= kCruiseEntries)
        return {};
    // Entries follow the 4-byte count word, 4 bytes each, so entry 127 ends at the block's 516th
    // byte.
    const size_t at = CruiseAt(group) + 4 + static_cast<size_t>(entry) * 4;
    if (at + 4 > record.size())
        return {};
    return {GetU16(record.data() + at), GetU16(record.data() + at + 2)};
}

void PtzSetPresetName(std::span<uint8_t> record, int group, int preset, const std::string& name)
{
    if (!GroupOk(group) || preset < 0 || preset >= kPresetsPerGroup)
        return;
    const size_t at = PresetAt(group, preset) + 2;
    if (at + kPresetNameSize > record.size())
        return;
    std::memset(record.data() + at, 0, kPresetNameSize);
    // The last byte stays zero so the name remains terminated; longer names lose their tail.
    std::memcpy(record.data() + at, name.data(), std::min(name.size(), kPresetNameSize - 1));
}

void PtzSetCruise(std::span<uint8_t> record, int group, uint32_t numberWord,
                  std::span<const CruiseEntry> entries)
{
    if (!GroupOk(group) || CruiseAt(group) + kCruiseSize > record.size())
        return;
    uint8_t* base = record.data() + CruiseAt(group);
    // The count word and all 128 entries are cleared first, so entries past n read as zeros.
    std::memset(base, 0, kCruiseSize);
    PutU32(base, numberWord);
    const size_t n = std::min<size_t>(entries.size(), kCruiseEntries);
    for (size_t i = 0; i < n; ++i) {
        PutU16(base + 4 + i * 4, entries[i].presetIndex);
        PutU16(base + 4 + i * 4 + 2, entries[i].interval);
    }
}

std::optional<int> HeadUpgradePercent(std::span<const uint8_t> reply)
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    // A reply of 8 bytes or fewer leaves the float at 0.0, which reads as 0 %.
    if (reply.size() > 8)
        std::memcpy(bytes, reply.data() + 8, std::min<size_t>(reply.size() - 8, 4));
    const float percent = std::bit_cast<float>(GetU32(bytes));
    // Written so that NaN fails it too. 100.5 is still the head's 100 %.
    if (!(percent >= 0.0f && percent < 101.0f))
        return std::nullopt;
    return static_cast<int>(percent);
}

}  // namespace lv
