/*
 * Keeps each group's preset names and cruise list, changed by seed presets, by raw 0:19/0:20
 * bodies or by group and index, and written out by record(). Seeds count group and preset from one
 * and are shifted down; bodies are passed on as they come. The typed add and remove check the
 * range first, so a bad body changes nothing.
 */
#include "ptz_state.h"

#include <algorithm>
#include <cstring>

namespace camsim {

namespace {
bool InRange(int group, int preset)
{
    return group >= 0 && group < lv::kCruiseGroups && preset >= 0 && preset < lv::kPresetsPerGroup;
}
}  // namespace

PtzState::PtzState(std::span<const PresetSeed> seeds)
{
    for (const PresetSeed& s : seeds)
        add(s.group - 1, s.id - 1, s.name, s.interval);
}

bool PtzState::add(std::span<const uint8_t> body)
{
    // Three leading bytes plus the whole name field are needed. The name is read up to a zero
    // byte, or at most kPresetNameSize - 1 bytes when no zero byte is found.
    if (body.size() < 3 + lv::kPresetNameSize)
        return false;
    const char* name = reinterpret_cast<const char*>(body.data() + 3);
    return add(body[1], body[0], std::string(name, strnlen(name, lv::kPresetNameSize - 1)), body[2]);
}

bool PtzState::remove(std::span<const uint8_t> body)
{
    if (body.size() < 2)
        return false;
    return remove(body[1], body[0]);
}

bool PtzState::add(int group, int preset, const std::string& name, int interval)
{
    if (!InRange(group, preset))
        return false;
    // This uses the same length limit as the 0:19 parser, so seeded names and wire names are cut
    // alike.
    m_names[group][preset] = name.substr(0, lv::kPresetNameSize - 1);
    auto& cruise = m_cruise[group];
    // A preset visited twice makes no sense to a head: adding it again only changes its interval.
    auto it = std::find_if(cruise.begin(), cruise.end(),
                           [preset](const lv::CruiseEntry& e) { return e.presetIndex == preset; });
    if (it != cruise.end())
        it->interval = static_cast<uint16_t>(interval);
    else if (cruise.size() < lv::kCruiseEntries)
        cruise.push_back({static_cast<uint16_t>(preset), static_cast<uint16_t>(interval)});
    return true;
}

bool PtzState::remove(int group, int preset)
{
    if (!InRange(group, preset))
        return false;
    m_names[group][preset].clear();
    std::erase_if(m_cruise[group], [preset](const lv::CruiseEntry& e) { return e.presetIndex == preset; });
    return true;
}

std::vector<uint8_t> PtzState::record() const
{
    // The record starts zero-filled, so unnamed presets and unused cruise slots read as zeros.
    std::vector<uint8_t> rec(lv::kPtzRecordSize, 0);
    for (int g = 0; g < lv::kCruiseGroups; ++g) {
        for (int p = 0; p < lv::kPresetsPerGroup; ++p)
            if (!m_names[g][p].empty())
                lv::PtzSetPresetName(rec, g, p, m_names[g][p]);
        lv::PtzSetCruise(rec, g, static_cast<uint32_t>(m_cruise[g].size()), m_cruise[g]);
    }
    return rec;
}

}  // namespace camsim
