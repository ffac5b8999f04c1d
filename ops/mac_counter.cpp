#include "ops/mac_counter.h"

#include <cstdio>

#include "base/ini_file.h"
#include "ops/settings.h"
#include "ops/settings_lock.h"

namespace lv {

namespace {

int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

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

LocalMacCounter::LocalMacCounter(std::optional<int32_t> position) : m_position(position) {}

std::optional<int32_t> LocalMacCounter::position() const
{
    std::lock_guard guard(m_mutex);
    return m_position;
}

MacAssignment LocalMacCounter::Assign(const MacStep& step, const MacSender& send)
{
    std::lock_guard guard(m_mutex);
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
    IniText text(read.text);
    result.step = step.typed ? ParseProfileInt(*step.typed) : step.given ? *step.given : text.readInt("NET", "MACSTEP", 1);
    const int32_t inFile = text.readInt("NET", "MAC", 0);
    const int32_t base = !m_position        ? inFile
                         : result.step == 0 ? *m_position
                                            : FurtherAlong(*m_position, inFile, result.step);
    m_position = Add(base, result.step);
    result.counter = *m_position;
    result.sent = send && send(MacFromCounter(*m_position));

    // One rewrite for the whole press: the step as typed, and the counter once the camera has it.
    std::string what;
    if (step.typed) {
        text.set("NET", "MACSTEP", *step.typed);
        what = "[NET] MACSTEP";
    }
    if (result.sent) {
        text.set("NET", "MAC", std::to_string(FurtherAlong(*m_position, inFile, result.step)));
        what = what.empty() ? "[NET] MAC" : "[NET] MACSTEP, MAC";
    }
    const bool written = !what.empty() && ini.replace(text, what);
    result.saved = result.sent && written;
    return result;
}

std::unique_ptr<MacCounter> MakeMacCounter(std::optional<int32_t> position)
{
    return std::make_unique<LocalMacCounter>(position);
}

MacAssignment AdvanceMacCounter(int32_t& current, int32_t step, const MacSender& send)
{
    LocalMacCounter counter(current);
    const MacAssignment result = counter.Assign(MacStep::Given(step), send);
    if (result.locked && result.unreadable.empty())
        current = result.counter;
    return result;
}

MacAssignment AdvanceMacCounter(int32_t step, const MacSender& send)
{
    LocalMacCounter counter;
    return counter.Assign(MacStep::Given(step), send);
}

}  // namespace lv
