#pragma once
// The control connection's real queries (head version 0:101, lens correction 0:100, head upgrade
// progress 0:104, the PTZ record 0:32, the dead-pixel state 1:74) asked of a peer on 127.0.0.1
// that answers with hostile bytes: what the client's exchanges read off the socket, split into
// replies as the socket gives them, through the same readers a camera's answers go through.
#include <cstdint>
#include <span>

namespace lv::fuzz {

// Byte 0 picks three queries in turn; the rest is everything the peer sends, followed by its
// end of the connection, so that no read waits. Aborts when a reply is read other than its
// layout says.
void AskCamera(std::span<const uint8_t> input);

}  // namespace lv::fuzz
