// The stream connection's input as hostile bytes: the hello, the dome preamble and the media
// frames, cut into receives of varying sizes, through the real handshake and reception loop.
// One stream object serves every input, as one serves every connection of a camera.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>

extern "C" {
#include <libavutil/log.h>
}

#include "base/trace.h"
#include "fuzz/driver/leak_search.h"
#include "null_links.h"
#include "scripted_source.h"
#include "stream/camera_stream.h"
#include "video/video_sink.h"

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_stream_input: %s\n", what);
        std::abort();
    }
}

// A display that looks at every picture it is given, as the renderer does: the decoder's
// planes, their packed copy, or the black of a connection without a picture yet.
class LookingSink : public lv::VideoSink {
public:
    bool CreateSurfaces(int, int) override { return true; }
    void DrawFrame(lv::VideoPicture picture) override
    {
        if (picture && picture.plane(0))
            m_seen ^= picture.plane(0)[static_cast<size_t>(picture.height() - 1) * picture.stride(0)];
    }
    void ReleaseSurfaces() override {}

private:
    uint8_t m_seen = 0;
};

}  // namespace

// The stream object keeps each connection's decoder until the next hello.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    lv::fuzz::NoLeakSearchPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        // Trace lines and FFmpeg's complaints of thousands of runs are of no use to anyone.
        av_log_set_level(AV_LOG_QUIET);
        lv::SetTraceStream(nullptr);
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    Check(quiet, "cannot silence the trace");
    static lv::test::RecordingStreamLink link;
    static LookingSink display;
    static auto stream = std::make_shared<lv::CIPCameraStream>("127.0.0.1", lv::CIPCameraStream::kPort,
                                                               lv::CIPCameraStream::kUdpPort, link,
                                                               lv::CIPCameraStream::Sinks{&display});

    const size_t steps[] = {1, 3, 16, 17, 100, 4096, 1 << 20};
    const size_t step = size ? steps[data[0] % std::size(steps)] : 1;

    // A connection's first decodable frame makes its decoder, and its first frame drawn before a
    // picture makes a black picture of the hello's size. Unless the top bit of the hello's
    // fourth byte is set, its width and height are cut below 512, so that most inputs do not pay
    // for a full-size picture and the fuzzer reaches the frames.
    static lv::test::Bytes input;
    input.assign(data, data + size);
    if (size > 7 && !(input[3] & 0x80)) {
        input[5] &= 0x01;
        input[7] &= 0x01;
    }
    lv::test::ScriptedSource source;
    for (size_t at = 0; at < size; at += step)
        source.bytes(lv::test::Bytes(input.begin() + at, input.begin() + std::min(size, at + step)));
    stream->m_bRun = 1;
    stream->m_bConnected = 0;
    stream->RecvHello(source);
    Check(stream->m_bConnected == 0, "the loop ended with the connection marked up");
    return 0;
}
