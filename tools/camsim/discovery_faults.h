#pragma once
// How a discovery answer leaves the simulated camera with the faults asked for on the command
// line: not at all (silent, refusing), scrambled behind a true Ethernet header, cut off halfway,
// or dripped out a few payload bytes per frame. Every frame goes out padded to Ethernet's
// 60-byte minimum, as the camera's Ethernet controller pads it on a real wire: a cut answer
// reaches the client as a whole frame whose back part is zeros.

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "control_options.h"

namespace camsim {

inline constexpr size_t kEthernetHeaderSize = 14;   // destination, source, ethertype
inline constexpr size_t kEthernetMinimumFrame = 60; // without the frame check sequence

struct DiscoveryAnswer {
    std::vector<std::vector<uint8_t>> frames;   // in sending order; none when the answer is withheld
    std::vector<std::string> faults;            // what shaped it, named as the control port's log names them
};

// The frames that carry `reply` (a whole answer frame) with `faults`; `random` scrambles a
// garbage answer.
DiscoveryAnswer ShapeDiscoveryAnswer(std::span<const uint8_t> reply, const ControlFaults& faults, std::mt19937& random);

}  // namespace camsim
