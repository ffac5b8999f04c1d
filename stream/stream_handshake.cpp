/*
 * Reads the camera's opening bytes: the 16-byte hello, parsed by ParseStreamHello, then for domes
 * either a preamble whose entries are dropped, or the start of a first frame.
 */
#include "stream/stream_handshake.h"

#include "base/bytes.h"

namespace lv {

long ReadStreamHello(ByteSource& source, StreamHello& hello)
{
    std::array<uint8_t, kStreamHelloSize> bytes{};
    const long n = ReceiveExactly(source, bytes.data(), bytes.size());
    if (n <= 0)
        return n;
    hello = ParseStreamHello(bytes);
    return n;
}

long ReadDomePreamble(ByteSource& source, DomePreamble& preamble)
{
    long n = ReceiveExactly(source, preamble.peek.data(), preamble.peek.size());
    if (n <= 0)
        return n;
    // A second peeked word above 256 is a frame's length, so reading stops with those 8 bytes left
    // in peek.
    if (GetU32(preamble.peek.data() + 4) > kPreambleWordLimit) {
        preamble.isFramePrefix = true;
        return 1;
    }
    uint8_t count[4];
    n = ReceiveExactly(source, count, sizeof count);
    if (n <= 0)
        return n;
    // A count of 2^31 or more turns negative here and, like 0, returns 1 with nothing discarded.
    preamble.entryCount = static_cast<int32_t>(GetU32(count));
    if (preamble.entryCount <= 0)
        return 1;
    return DiscardBytes(source, static_cast<uint64_t>(preamble.entryCount) * kPreambleEntrySize);
}

}  // namespace lv
