#pragma once
// The camera's dead-pixel status: it answers 1:74, and some search steps (1:50), with 32 bytes:
// a header the client ignores, then 24 bytes whose first field is the camera's step of the
// procedure. The client keeps all 24 bytes and reads only the step.

#include <array>
#include <cstdint>
#include <span>

#include "control/replies.h"

namespace lv {

struct DpcInfo {
    int32_t curDpcMode = 0;           // signed, little-endian on the wire
    std::array<uint8_t, 20> rest{};   // kept with the mode, not interpreted
    bool operator==(const DpcInfo&) const = default;
};

// Bytes 8 to 31 of a reply as far as they arrived; what is missing reads as zeros, so a reply
// that brought nothing gives mode 0. Bytes past 32 are not looked at.
DpcInfo ParseDpcInfo(std::span<const uint8_t> reply);

}  // namespace lv
