// The start of the stream connection as hostile input: the 16-byte hello and, when the hello
// names a dome, the preamble (its entry count and entries, or a first frame's start instead),
// received in pieces of the size the input's first byte chooses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "base/bytes.h"
#include "scripted_source.h"
#include "stream/stream_handshake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t steps[] = {1, 3, 8, 16, 26, 100, 4096};
    const size_t step = steps[data[0] % std::size(steps)];
    lv::test::ScriptedSource source;
    for (size_t at = 1; at < size; at += step)
        source.bytes(lv::test::Bytes(data + at, data + std::min(size, at + step)));

    lv::StreamHello hello;
    const long got = lv::ReadStreamHello(source, hello);
    if (got > 0 && (got != static_cast<long>(lv::kStreamHelloSize) || size - 1 < lv::kStreamHelloSize))
        std::abort();
    if (got <= 0 || !lv::ExpectsDomePreamble(hello.identity[2]))
        return 0;
    // A preamble's entries are read and dropped, however many it counts, until the peer stops.
    lv::DomePreamble preamble;
    const long read = lv::ReadDomePreamble(source, preamble);
    if (read > 0 && preamble.isFramePrefix && lv::GetU32(preamble.peek.data() + 4) <= lv::kPreambleWordLimit)
        std::abort();
    return 0;
}
