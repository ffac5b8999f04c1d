#include "control/head_commands.h"

#include <algorithm>

#include "control/replies.h"

namespace lv {

namespace {

// Movements, focus and zoom: a start code each, and one stop code per pair.
constexpr uint16_t kTiltStop = 24;
constexpr uint16_t kPanStop = 23;
constexpr uint16_t kZoomStop = 25;
constexpr uint16_t kFocusStop = 26;

constexpr HeadMovement kMovements[] = {
    {"up", 0, kTiltStop},
    {"down", 1, kTiltStop},
    {"left", 2, kPanStop},
    {"right", 3, kPanStop},
    {"focus-near", 4, kFocusStop},   // "Focus -"
    {"focus-far", 5, kFocusStop},    // "Focus +"
    {"zoom-out", 6, kZoomStop},      // "Zoom -"
    {"zoom-in", 7, kZoomStop},       // "Zoom +"
};

constexpr size_t kNameAt = 3;

}  // namespace

std::span<const HeadMovement> HeadMovements() { return kMovements; }

const HeadMovement* FindHeadMovement(std::string_view name)
{
    for (const HeadMovement& m : kMovements)
        if (m.name == name)
            return &m;
    return nullptr;
}

PresetRefusal CheckCruiseGroup(int group)
{
    return group >= 0 && group < kCruiseGroups ? PresetRefusal::kNone : PresetRefusal::kGroup;
}

PresetRefusal CheckPreset(int id, int group, int interval)
{
    if (CheckCruiseGroup(group) != PresetRefusal::kNone)
        return PresetRefusal::kGroup;
    if (id < 1 || id > kMaxPresetId)
        return PresetRefusal::kId;
    if (interval < 0 || interval > kMaxCruiseInterval)
        return PresetRefusal::kInterval;
    return PresetRefusal::kNone;
}

std::string_view PresetRefusalText(PresetRefusal refusal)
{
    switch (refusal) {
    case PresetRefusal::kNone: return {};
    case PresetRefusal::kId: return "Preset point ID must be from 1 to 128";
    case PresetRefusal::kInterval: return "Cruise interval must be from 0 to 255 seconds";
    case PresetRefusal::kGroup: return "Cruise group must be from 1 to 4";
    }
    return {};
}

YTBody AddPresetBody(int id, int group, int interval, std::string_view name)
{
    YTBody body{};
    body[0] = static_cast<uint8_t>(id - 1);
    body[1] = static_cast<uint8_t>(group);
    body[2] = static_cast<uint8_t>(interval);
    std::copy_n(name.begin(), std::min(name.size(), kPresetNameSize - 1), body.begin() + kNameAt);
    return body;
}

YTBody DeletePresetBody(int id, int group)
{
    YTBody body{};
    body[0] = static_cast<uint8_t>(id - 1);
    body[1] = static_cast<uint8_t>(group);
    return body;
}

YTBody CruiseBody(int group)
{
    YTBody body{};
    body[1] = static_cast<uint8_t>(group);
    return body;
}

}  // namespace lv
