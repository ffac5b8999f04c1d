#include "stream_handshake.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "control/protocol.h"

namespace camsim {

std::array<uint8_t, lv::kStreamHelloSize> BuildHello(const StreamOptions& o)
{
    lv::StreamHello hello;
    hello.identity = o.identity;
    hello.width = static_cast<uint16_t>(o.width);
    hello.height = static_cast<uint16_t>(o.height);
    hello.flags = o.EffectiveFlags();
    return lv::BuildStreamHello(hello);
}

bool SendsDomePreamble(const StreamOptions& o) { return o.preamble && lv::ExpectsDomePreamble(o.identity[2]); }

std::vector<uint8_t> BuildDomePreamble(const StreamOptions& o)
{
    if (!SendsDomePreamble(o))
        return {};
    // A count of 0 or below announces no entries; the client then expects media frames.
    const size_t entries = static_cast<size_t>(std::max(0, o.preambleEntries));
    std::vector<uint8_t> out(12 + entries * lv::kPreambleEntrySize, 0);
    lv::PutU32(out.data(), o.preambleFirstWord);
    lv::PutU32(out.data() + 4, o.preambleSecondWord);
    lv::PutU32(out.data() + 8, static_cast<uint32_t>(o.preambleEntries));   // signed on the wire
    // A dome lists its preset positions here: a 16-bit number and a zero-padded name each.
    for (size_t i = 0; i < entries; ++i) {
        uint8_t* entry = out.data() + 12 + i * lv::kPreambleEntrySize;
        lv::PutU16(entry, static_cast<uint16_t>(i + 1));
        std::string number = std::to_string(i + 1);
        const std::string name = "PRESET" + std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number;
        std::memcpy(entry + 2, name.data(), std::min(name.size(), lv::kPreambleEntrySize - 3));
    }
    return out;
}

std::array<uint8_t, lv::kFrameHeaderSize> BuildMediaHeader(uint8_t kindByte, uint32_t length, uint32_t timeMs)
{
    auto out = lv::BuildFrameHeader({kindByte, length});
    lv::PutU32(out.data() + 8, timeMs);
    return out;
}

}  // namespace camsim
