#pragma once
// The MAC counter ([NET] MAC and MACSTEP of ipcamera.ini), shared by the window's "Change mac",
// the factory auto-setup and lumivane-cli's set-mac and autosetup. Several programs may hand
// out addresses at the same time (the window and a factory script): one assignment is one
// transaction of the counter's store: read, advance, send the camera its address, write once.
// The local file is the store today (LocalMacCounter); a counter shared by several stations
// would be another MacCounter behind the same Assign.
//
// The counter in memory and in the store: a program keeps its own position (g_mac in the
// window) that runs ahead of the store, as a failed send advances the position but not the
// store. Each assignment continues from whichever of the position and the store is further
// along in the step's direction (compared as sequence numbers that wrap in 32 bits): the
// position within one program, the store when another program has handed out addresses
// meanwhile. A step of 0 sends the position's address again, as the operator asked, and never
// moves the store back.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lv {

// The six bytes of a MAC address as displayed: 00, 00, then the counter from its top byte down.
std::array<uint8_t, 6> MacFromCounter(int32_t counter);

// "%02x-%02x-%02x-%02x-%02x-%02x" of that address: the network panel's MAC box.
std::string MacTextFromMac(int32_t counter);

// Where an assignment's step comes from.
struct MacStep {
    // The window's step box as typed: saved as MACSTEP with the assignment, in the same write,
    // also when the send fails; the step is the number at its start (0 when there is none).
    static MacStep Typed(std::string text) { return {std::move(text), std::nullopt}; }
    // A step for this run only (lumivane-cli --step): MACSTEP stays as it is.
    static MacStep Given(int32_t step) { return {std::nullopt, step}; }
    // MACSTEP of the store, read in the same transaction.
    static MacStep Stored() { return {std::nullopt, std::nullopt}; }

    std::optional<std::string> typed;
    std::optional<int32_t> given;
};

struct MacAssignment {
    bool locked = false;      // the store's lock was had; else nothing was sent or advanced
    bool sent = false;        // `send` reported success
    bool saved = false;       // and the new counter reached the store
    int32_t counter = 0;      // the counter after the advance (also when the send failed)
    int32_t step = 0;         // the step it advanced by
    // The settings file is there but cannot be read: why ("Permission denied"). Its counter is
    // unknown, so nothing was sent or advanced.
    std::string unreadable;

    // The camera has its address and the store remembers it.
    bool ok() const { return sent && saved; }
};

using MacSender = std::function<bool(const std::array<uint8_t, 6>& mac)>;

class MacCounter {
public:
    virtual ~MacCounter() = default;
    // Advances the counter by the step (wrapping in 32 bits) and hands the new address to
    // `send`; the counter reaches the store only when `send` returns true. Any thread; the
    // assignments of one counter, and of every program, follow one another.
    virtual MacAssignment Assign(const MacStep& step, const MacSender& send) = 0;
    // The program's position: the counter after its last assignment, none before the first.
    virtual std::optional<int32_t> position() const = 0;
};

// The counter in ipcamera.ini at SettingsPath(). A transaction holds the settings lock
// (SettingsLock) from the read of the file to its one rewrite (fsynced, renamed into place)
// after the send, so that no two cameras ever get the same address.
class LocalMacCounter : public MacCounter {
public:
    // `position`: the program's copy to continue from (g_mac in the window); none continues
    // from the file.
    explicit LocalMacCounter(std::optional<int32_t> position = std::nullopt);

    MacAssignment Assign(const MacStep& step, const MacSender& send) override;
    std::optional<int32_t> position() const override;

private:
    mutable std::mutex m_mutex;          // one assignment at a time within the program
    std::optional<int32_t> m_position;   // guarded by m_mutex
};

// The programs' MAC counter, continuing from `position` (none: from the store). Every program
// takes its counter here, so another store (one shared by several stations) is chosen in one
// place; today it is the local file.
std::unique_ptr<MacCounter> MakeMacCounter(std::optional<int32_t> position = std::nullopt);

// One assignment continuing from `current`, the caller's copy, advanced whenever the lock was
// had, also when the send failed.
MacAssignment AdvanceMacCounter(int32_t& current, int32_t step, const MacSender& send);

// The same for a program that keeps no copy: continues from the file.
MacAssignment AdvanceMacCounter(int32_t step, const MacSender& send);

// Of two counter values, the one further along in the direction of `step` (forward for 0).
int32_t FurtherAlong(int32_t a, int32_t b, int32_t step);

}  // namespace lv
