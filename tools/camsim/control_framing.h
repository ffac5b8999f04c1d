#pragma once
// Cuts the byte stream of the control port into messages. The client never resynchronises on
// its own (it has no markers to look for), so once a header is nonsense the stream position is
// lost for good: the only safe answer is to drop the connection and let the client reconnect.
// Nonsense is a class above 2, or a length below the 8-byte header or above the largest message
// the client sends (a firmware chunk: 8 + 1016 bytes). A message is handed on only once its whole
// payload has arrived.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "control/protocol.h"

namespace camsim {

inline constexpr size_t kMaxControlMessage = lv::kControlHeaderSize + lv::kFirmwareChunkMax;

struct ReceivedMessage {
    lv::ControlHeader header;
    std::vector<uint8_t> payload;   // len - 8 bytes
};

class ControlFramer {
public:
    // Takes the next bytes of the stream; appends every completed message to `out`. Returns
    // false once the stream is nonsense; the framer then stays dropped and takes nothing more.
    bool feed(std::span<const uint8_t> bytes, std::vector<ReceivedMessage>& out);

    bool dropped() const { return m_dropped; }
    // Bytes of an incomplete message held back (at most kMaxControlMessage - 1).
    size_t pending() const { return m_buffer.size(); }

private:
    std::vector<uint8_t> m_buffer;
    bool m_dropped = false;
};

// Whether a header can start a message at all.
bool PlausibleHeader(const lv::ControlHeader& header);

}  // namespace camsim
