/*
 * Turns a 32-bit counter into MAC addresses and advances it under the settings lock. Advance reads
 * [NET] MAC, picks a base, adds the step with wrap, and sends; only after a successful send does
 * it write back whichever of the new value and the file's is further along.
 */
#include "ops/mac_counter.h"

#include <cstdio>
#include <optional>

#include "ops/settings.h"
#include "ops/settings_lock.h"
#include "base/ini_file.h"

namespace lv {

namespace {

// Adds through uint32_t so overflow wraps instead of being undefined: 0x7fffffff + 1 gives
// INT32_MIN.
int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

MacAssignment Advance(std::optional<int32_t>& current, int32_t step, const MacSender& send)
{
    MacAssignment result;
    const SettingsLock lock;
    if (!lock.held())
        return result;
    result.locked = true;
    const IniFile ini(SettingsPath());
    const IniRead read = ini.read();
    if (read.unreadable) {
        result.unreadable = read.error;
        return result;
    }
    const int32_t inFile = IniText(read.text).readInt("NET", "MAC", 0);
    // With no copy the file is the base, and a step of 0 resends the copy unchanged; otherwise the
    // further-along value wins, e.g. copy 10, file 12, step 1 gives base 12 and counter 13.
    const int32_t base = !current ? inFile : step == 0 ? *current : FurtherAlong(*current, inFile, step);
    current = Add(base, step);
    result.counter = *current;
    if (!send || !send(MacFromCounter(*current)))
        return result;
    result.sent = true;
    // Comparing again keeps a step of 0, or a copy behind the file, from moving the file back.
    result.saved = ini.writeString("NET", "MAC", std::to_string(FurtherAlong(*current, inFile, step)));
    return result;
}

}  // namespace

std::array<uint8_t, 6> MacFromCounter(int32_t counter)
{
    const auto m = static_cast<uint32_t>(counter);
    return {0, 0, static_cast<uint8_t>(m >> 24), static_cast<uint8_t>(m >> 16), static_cast<uint8_t>(m >> 8),
            static_cast<uint8_t>(m)};
}

std::string MacTextFromMac(int32_t counter)
{
    const std::array<uint8_t, 6> mac = MacFromCounter(counter);
    char text[32];
    std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

int32_t FurtherAlong(int32_t a, int32_t b, int32_t step)
{
    // The signed distance from b to a, wrapping: positive when a is ahead of b going forward.
    const auto ahead = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    return (step >= 0 ? ahead > 0 : ahead < 0) ? a : b;
}

MacAssignment AdvanceMacCounter(int32_t& current, int32_t step, const MacSender& send)
{
    std::optional<int32_t> copy = current;
    MacAssignment result = Advance(copy, step, send);
    current = *copy;
    return result;
}

MacAssignment AdvanceMacCounter(int32_t step, const MacSender& send)
{
    std::optional<int32_t> none;
    return Advance(none, step, send);
}

}  // namespace lv
