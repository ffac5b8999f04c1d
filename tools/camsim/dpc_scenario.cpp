/*
 * Walks an index through the mode list: each 1:50, 1:73 or 1:70 advances it, query reports the
 * mode it rests on, and BuildDpcReply packs a mode into a reply.
 */
#include "dpc_scenario.h"

#include "control/protocol.h"

namespace camsim {

DpcScenario::DpcScenario(std::vector<int> modes, bool silent) : m_modes(std::move(modes)), m_silent(silent)
{
    // An empty list becomes {0}, so mode() always has an element to read.
    if (m_modes.empty())
        m_modes.push_back(0);
}

std::optional<int> DpcScenario::query() const
{
    if (m_silent)
        return std::nullopt;
    return mode();
}

void DpcScenario::advance()
{
    if (m_index + 1 < m_modes.size())
        ++m_index;
}

DpcScenario::Step DpcScenario::search()
{
    const int before = mode();
    advance();
    Step step;
    if (m_silent)
        return step;
    // The case is chosen by the mode before the step but answered with the mode after it: with
    // modes {1, 2}, search answers 2.
    if (before == 1 || before == -1)
        step.answer = mode();
    else if (before == 3 || before == 4)
        step.reboot = true;
    return step;
}

DpcScenario::Step DpcScenario::enterMode()
{
    advance();
    return {std::nullopt, true};
}

DpcScenario::Step DpcScenario::remove()
{
    advance();
    return {std::nullopt, true};
}

std::array<uint8_t, lv::kDpcReplySize> BuildDpcReply(uint16_t code, int mode)
{
    std::array<uint8_t, lv::kDpcReplySize> reply{};
    lv::EncodeControlHeader(reply.data(), {lv::kClassCamera, code, 0, static_cast<uint16_t>(lv::kDpcReplySize)});
    lv::PutU32(reply.data() + lv::kControlHeaderSize, static_cast<uint32_t>(mode));
    return reply;
}

}  // namespace camsim
