/*
 * Wraps single ByteSource receives so parsers can demand whole fields or skip unwanted payload.
 * Each helper stops at the first receive that returns zero or less and hands that value back
 * unchanged.
 */
#include "base/byte_source.h"

#include <algorithm>

namespace lv {

long ReceiveExactly(ByteSource& source, uint8_t* data, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const long n = source.Receive(data + got, size - got);
        if (n <= 0)
            return n;
        got += static_cast<size_t>(n);
    }
    return static_cast<long>(size);
}

long DiscardBytes(ByteSource& source, uint64_t count)
{
    uint8_t sink[4096];
    while (count > 0) {
        const long n = source.Receive(sink, static_cast<size_t>(std::min<uint64_t>(count, sizeof sink)));
        if (n <= 0)
            return n;
        count -= static_cast<uint64_t>(n);
    }
    return 1;
}

}  // namespace lv
