/*
 * Cuts the control stream into messages with one buffer that never holds more than the message
 * being built. feed fills the buffer up to a header, then up to that header's len, passes each
 * complete message on and starts again. A header that fails PlausibleHeader drops the framer for
 * good.
 */
#include "control_framing.h"

#include <algorithm>

namespace camsim {

bool PlausibleHeader(const lv::ControlHeader& header)
{
    return header.msgClass <= lv::kClassNetwork && header.len >= lv::kControlHeaderSize &&
           header.len <= kMaxControlMessage;
}

bool ControlFramer::feed(std::span<const uint8_t> bytes, std::vector<ReceivedMessage>& out)
{
    if (m_dropped)
        return false;
    while (!bytes.empty()) {
        // Never hold more than one message: take only what the current one still needs.
        size_t want = lv::kControlHeaderSize;
        // A header already in the buffer passed the check on an earlier pass and its message is
        // not yet complete, so want is larger than the buffer size.
        if (m_buffer.size() >= lv::kControlHeaderSize)
            want = lv::DecodeControlHeader(m_buffer)->len;
        const size_t take = std::min(want - m_buffer.size(), bytes.size());
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(take));
        bytes = bytes.subspan(take);

        if (m_buffer.size() < lv::kControlHeaderSize)
            break;
        const lv::ControlHeader header = *lv::DecodeControlHeader(m_buffer);
        if (!PlausibleHeader(header)) {
            m_dropped = true;
            m_buffer.clear();
            return false;
        }
        // A len of 8 completes with the header itself and carries an empty payload.
        if (m_buffer.size() == header.len) {
            out.push_back({header, std::vector<uint8_t>(m_buffer.begin() + lv::kControlHeaderSize, m_buffer.end())});
            m_buffer.clear();
        }
    }
    return true;
}

}  // namespace camsim
