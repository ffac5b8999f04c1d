/*
 * Holds the table of head movements with their start and stop commands, checks the preset and
 * cruise-group arguments, and fills the bodies of the preset and cruise commands. Every body
 * starts zeroed. Byte 0 is the 0-based preset index, byte 1 the group and byte 2 the interval, and
 * the preset name follows from byte 3.
 */
#include "control/head_commands.h"

#include <algorithm>

#include "control/replies.h"
#include "ops/camera_commands.h"

namespace lv {

namespace {

// Movements, focus and zoom: a start command each, and one stop command per pair.
constexpr HeadMovement kMovements[] = {
    {"up", cmd::kTiltUp, cmd::kTiltStop},
    {"down", cmd::kTiltDown, cmd::kTiltStop},
    {"left", cmd::kPanLeft, cmd::kPanStop},
    {"right", cmd::kPanRight, cmd::kPanStop},
    {"focus-near", cmd::kFocusMinus, cmd::kFocusStop},   // "Focus -"
    {"focus-far", cmd::kFocusPlus, cmd::kFocusStop},     // "Focus +"
    {"zoom-out", cmd::kZoomOut, cmd::kZoomStop},         // "Zoom -"
    {"zoom-in", cmd::kZoomIn, cmd::kZoomStop},           // "Zoom +"
};

// The name comes after the index, group and interval bytes.
constexpr size_t kNameAt = 3;

}  // namespace

std::span<const HeadMovement> HeadMovements() { return kMovements; }

const HeadMovement* FindHeadMovement(std::string_view name)
{
    // Linear search by exact name; an unknown name gives nullptr.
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
    // Checked in the order group, ID, interval, so only the first refusal found is returned.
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
    // The 1-based ID goes out as its 0-based index: ID 1 becomes 0 and ID 128 becomes 127.
    body[0] = static_cast<uint8_t>(id - 1);
    body[1] = static_cast<uint8_t>(group);
    body[2] = static_cast<uint8_t>(interval);
    // At most kPresetNameSize - 1 bytes are copied, so a longer name is cut and the zeroed body
    // keeps a zero byte after the name.
    std::copy_n(name.begin(), std::min(name.size(), kPresetNameSize - 1), body.begin() + kNameAt);
    return body;
}

YTBody DeletePresetBody(int id, int group)
{
    YTBody body{};
    // Delete carries only the index and group; the interval and name bytes stay zero.
    body[0] = static_cast<uint8_t>(id - 1);
    body[1] = static_cast<uint8_t>(group);
    return body;
}

YTBody CruiseBody(int group)
{
    YTBody body{};
    // A cruise command carries only the group; bytes 0 and 2 stay zero.
    body[1] = static_cast<uint8_t>(group);
    return body;
}

}  // namespace lv
