#pragma once
// The MAC counter of ipcamera.ini ([NET] MAC and MACSTEP), shared by the window's "Change mac",
// the factory auto-setup and lumivane-cli. Several programs may hand out addresses at the same
// time (the window and a factory script); the counter is advanced under the settings file's
// lock (SettingsLock), from the read of the file to the write after the camera took its
// address, so no two cameras ever get the same address.
//
// The counter in memory and in the file: a program may keep its own copy (g_mac in the window)
// that runs ahead of the file, as a failed send advances the copy but not the file. Each
// assignment continues from whichever of the copy and the file is further along in the step's
// direction (compared as sequence numbers that wrap in 32 bits): the copy within one program,
// the file when another program has handed out addresses meanwhile. A step of 0 sends the
// copy's address again, as the operator asked, and never moves the file back.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace lv {

// The six bytes of a MAC address as displayed: 00, 00, then the counter from its top byte down.
std::array<uint8_t, 6> MacFromCounter(int32_t counter);

// "%02x-%02x-%02x-%02x-%02x-%02x" of that address: the network panel's MAC box.
std::string MacTextFromMac(int32_t counter);

struct MacAssignment {
    bool locked = false;      // the settings file's lock was had; else nothing was sent or advanced
    bool sent = false;        // `send` reported success
    bool saved = false;       // and the new counter reached the file
    int32_t counter = 0;      // the counter after the advance (also when the send failed)
    // The settings file is there but cannot be read: why ("Permission denied"). Its counter is
    // unknown, so nothing was sent or advanced.
    std::string unreadable;

    // The camera has its address and the file remembers it.
    bool ok() const { return sent && saved; }
};

using MacSender = std::function<bool(const std::array<uint8_t, 6>& mac)>;

// Advances the counter by `step` (wrapping in 32 bits) and hands the new address to `send`;
// the counter reaches the file only when `send` returns true. `current` is the caller's copy
// (g_mac in the window), advanced whenever the lock was had, also when the send failed.
MacAssignment AdvanceMacCounter(int32_t& current, int32_t step, const MacSender& send);

// The same for a program that keeps no copy (lumivane-cli): continues from the file.
MacAssignment AdvanceMacCounter(int32_t step, const MacSender& send);

// Of two counter values, the one further along in the direction of `step` (forward for 0).
int32_t FurtherAlong(int32_t a, int32_t b, int32_t step);

}  // namespace lv
