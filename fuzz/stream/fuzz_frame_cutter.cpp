// The frame cutter over hostile stream bytes, in receives of the size the input's first byte
// chooses. Like the stream connection, one buffer and one cutter serve every input: the bytes
// one input leaves held are the front of the next, until a frame can never fit (the connection
// would end there) and the cutter starts empty. The buffer is barely larger than a header,
// so that frames wrap, move to the front and overflow often.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "stream/frame_cutter.h"

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_frame_cutter: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kCapacity = lv::kFrameHeaderSize + 300;
    static uint8_t buffer[kCapacity];
    static lv::FrameCutter cutter(buffer, kCapacity);
    if (size == 0)
        return 0;
    const size_t steps[] = {1, 3, 16, 17, 100, kCapacity};
    const size_t step = steps[data[0] % std::size(steps)];
    for (size_t at = 1; at < size;) {
        const auto room = cutter.Room();
        Check(!room.empty(), "no room while a frame is incomplete");
        Check(room.data() >= buffer && room.data() + room.size() <= buffer + kCapacity, "room outside the buffer");
        const size_t n = std::min({room.size(), step, size - at});
        std::memcpy(room.data(), data + at, n);
        cutter.Commit(n);
        at += n;
        lv::CutFrame frame;
        for (;;) {
            const auto r = cutter.Next(frame);
            if (r == lv::FrameCutter::Result::kOversize) {
                cutter.Reset();
                break;
            }
            if (r != lv::FrameCutter::Result::kFrame)
                break;
            Check(frame.start >= buffer && frame.payload == frame.start + lv::kFrameHeaderSize, "frame before the buffer");
            Check(frame.header.length <= cutter.maxPayload(), "frame larger than the buffer allows");
            Check(frame.payload + frame.header.length <= buffer + kCapacity, "frame past the buffer");
        }
        Check(cutter.held() <= kCapacity, "held more than the buffer");
    }
    return 0;
}
