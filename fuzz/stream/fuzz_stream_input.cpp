// The stream connection's input as hostile bytes: the hello, the dome preamble and the media
// frames, cut into receives of varying sizes, through the real handshake and reception loop;
// and the frame cutter alone over buffers barely larger than a header.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "null_links.h"
#include "scripted_source.h"
#include "stream/camera_stream.h"
#include "stream/frame_cutter.h"

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_stream_input: %s\n", what);
        std::abort();
    }
}

// Cuts the whole input through a buffer of `capacity` bytes in receives of `step` bytes.
void CutThrough(const uint8_t* data, size_t size, size_t capacity, size_t step)
{
    std::vector<uint8_t> buffer(capacity);
    lv::FrameCutter cutter(buffer.data(), capacity);
    size_t at = 0;
    while (at < size) {
        const auto room = cutter.Room();
        Check(!room.empty(), "no room while a frame is incomplete");
        const size_t n = std::min({room.size(), step, size - at});
        std::memcpy(room.data(), data + at, n);
        cutter.Commit(n);
        at += n;
        lv::CutFrame frame;
        for (;;) {
            const auto r = cutter.Next(frame);
            if (r == lv::FrameCutter::Result::kOversize)
                return;
            if (r != lv::FrameCutter::Result::kFrame)
                break;
            Check(frame.start >= buffer.data(), "frame before the buffer");
            Check(frame.payload + frame.header.length <= buffer.data() + capacity, "frame past the buffer");
        }
        Check(cutter.held() <= capacity, "held more than the buffer");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        // Trace lines of thousands of runs are of no use to anyone.
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    Check(quiet, "cannot silence the trace");
    static lv::test::RecordingStreamLink link;
    static auto stream = std::make_shared<lv::CIPCameraStream>("127.0.0.1", lv::CIPCameraStream::kPort,
                                                               lv::CIPCameraStream::kUdpPort, link,
                                                               lv::CIPCameraStream::Sinks{});

    const size_t steps[] = {1, 3, 16, 17, 100, 4096, 1 << 20};
    const size_t step = size ? steps[data[0] % std::size(steps)] : 1;

    lv::test::ScriptedSource source;
    for (size_t at = 0; at < size; at += step)
        source.bytes(lv::test::Bytes(data + at, data + std::min(size, at + step)));
    stream->m_bRun = 1;
    stream->m_bConnected = 0;
    stream->RecvHello(source);
    Check(stream->m_bConnected == 0, "the loop ended with the connection marked up");

    CutThrough(data, size, lv::kFrameHeaderSize + 1 + (size ? data[size - 1] : 0), step);
    return 0;
}
