#pragma once
// The MAC counter of ipcamera.ini ([NET] MAC and MACSTEP), shared by the window's "Change mac",
// the factory auto-setup and lumivane-cli. Several programs may hand out addresses at the same
// time (the window and a factory script); the counter is advanced under a lock on the settings
// file, so no two cameras ever get the same address.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace lv {

// The six bytes of a MAC address as displayed: 00, 00, then the counter from its top byte down.
std::array<uint8_t, 6> MacFromCounter(int32_t counter);

struct MacAssignment {
    bool sent = false;        // `send` reported success; the counter was saved
    int32_t counter = 0;      // the counter after the advance (also when the send failed)
};

// Advances the counter by `step` (wrapping in 32 bits) and hands the new address to `send`;
// the counter reaches the file only when `send` returns true. `current` is the caller's copy
// (g_mac in the window), advanced in any case.
MacAssignment AdvanceMacCounter(int32_t& current, int32_t step,
                                const std::function<bool(const std::array<uint8_t, 6>& mac)>& send);

}  // namespace lv
