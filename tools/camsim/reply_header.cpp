/*
 * Turns the option text into a header kind, and overwrites the header at the front of a reply with
 * that kind.
 */
#include "reply_header.h"

#include <algorithm>

namespace camsim {

std::optional<ReplyHeader> ParseReplyHeader(const std::string& text)
{
    if (text == "echo")
        return ReplyHeader::kEcho;
    if (text == "zero")
        return ReplyHeader::kZero;
    if (text == "random")
        return ReplyHeader::kRandom;
    return std::nullopt;
}

bool ReplyBeginsWithHeader(const lv::ControlHeader& query)
{
    // The head class's code 100 is the only query whose reply has no header.
    return !(query.msgClass == lv::kClassHead && query.cmd == 100);
}

void StampReplyHeader(std::span<uint8_t> reply, ReplyHeader kind, std::mt19937& random)
{
    // Clipped to the reply's length, so a reply shorter than 8 bytes has only its own bytes
    // changed.
    const std::span<uint8_t> header = reply.first(std::min(reply.size(), lv::kControlHeaderSize));
    switch (kind) {
    case ReplyHeader::kEcho:
        // The echoed header already in the reply stays as it is.
        break;
    case ReplyHeader::kZero:
        std::fill(header.begin(), header.end(), uint8_t{0});
        break;
    case ReplyHeader::kRandom:
        for (uint8_t& b : header)
            b = static_cast<uint8_t>(random());
        break;
    }
}

}  // namespace camsim
