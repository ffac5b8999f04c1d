#pragma once
// The pan/tilt head's movements with their start and stop commands, and the 30-byte bodies of
// the preset and cruise commands (class 0; the codes are in ops/camera_commands.h). Shared by
// the operations of the PTZ panel and the command-line tool.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "control/protocol.h"

namespace lv {

// One movement of the head: its start command, and the command that stops it. A movement runs
// until its stop arrives; "Up" and "Down" share a stop, as do the other pairs.
struct HeadMovement {
    std::string_view name;   // as the command-line tool takes it
    CameraCommand start;
    CameraCommand stop;
};

// up, down, left, right, focus-near, focus-far, zoom-out, zoom-in: 0:0 to 0:7 in that order.
std::span<const HeadMovement> HeadMovements();
// The movement of that name, or null.
const HeadMovement* FindHeadMovement(std::string_view name);

// What the operator may give a preset. The bodies carry the preset index and the interval in one
// byte each, and the camera keeps 128 presets in each of 4 groups: anything else would be cut to
// a byte and land on another preset.
inline constexpr int kMaxPresetId = 128;       // IDs are 1-based
inline constexpr int kMaxCruiseInterval = 255; // seconds

enum class PresetRefusal { kNone, kId, kInterval, kGroup };
// Checks an ID (1-based), a group (0-based) and, when given, an interval in seconds.
PresetRefusal CheckPreset(int id, int group, int interval = 0);
PresetRefusal CheckCruiseGroup(int group);
// The operator's message for a refusal.
std::string_view PresetRefusalText(PresetRefusal refusal);

using YTBody = std::array<uint8_t, kYTDataSize>;

// 0:19: preset index (ID - 1), group, interval, then the name zero-padded to 26 bytes, cut to 25
// so that it stays zero-terminated. Only for values CheckPreset accepts.
YTBody AddPresetBody(int id, int group, int interval, std::string_view name);
// 0:20: preset index (ID - 1) and group.
YTBody DeletePresetBody(int id, int group);
// 0:80 and 0:81: the group in byte 1.
YTBody CruiseBody(int group);

}  // namespace lv
