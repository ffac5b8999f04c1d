#include "app/mac_counter.h"

namespace lv {

std::array<uint8_t, 6> MacFromCounter(int32_t counter)
{
    const auto m = static_cast<uint32_t>(counter);
    return {0, 0, static_cast<uint8_t>(m >> 24), static_cast<uint8_t>(m >> 16), static_cast<uint8_t>(m >> 8),
            static_cast<uint8_t>(m)};
}

// The counter's file handling arrives with the address assignment; until then nothing is sent.
MacAssignment AdvanceMacCounter(int32_t& current, int32_t step,
                                const std::function<bool(const std::array<uint8_t, 6>& mac)>& /*send*/)
{
    current = static_cast<int32_t>(static_cast<uint32_t>(current) + static_cast<uint32_t>(step));
    return {false, current};
}

}  // namespace lv
