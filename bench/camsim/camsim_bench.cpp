// The simulated camera must keep up with 1920x1080 at 25 frames per second on one core. Each
// benchmark reports "x_realtime": seconds of video handled per second of CPU, so 1.0 is exactly
// real time and the figure is a ratio against the clock, whatever the machine.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "media_video.h"
#include "scene_picture.h"
#include "stream_handshake.h"

namespace camsim {
namespace {

constexpr int kFps = 25;

void SetRealtimeCounter(benchmark::State& state, double videoSecondsPerIteration)
{
    state.counters["x_realtime"] =
        benchmark::Counter(videoSecondsPerIteration * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Rendering and encoding one second of one look's loop, as start-up does for every look.
void BM_EncodeAhead1080p25(benchmark::State& state)
{
    const VideoCodec codec = state.range(0) ? VideoCodec::kMpeg4 : VideoCodec::kH264;
    StreamOptions o;
    o.width = 1920;
    o.height = 1080;
    std::string error;
    auto enc = VideoEncoder::Open({codec, o.width, o.height, kFps, o.gop, o.crf, o.EffectiveBitrateKbps()}, &error);
    if (!enc) {
        state.SkipWithError(error.c_str());
        return;
    }
    EncodedFrame out;
    int index = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFps; ++i, ++index) {
            RenderScene(enc->picture(), index % 50, 50, {}, o.sensorNoise);
            enc->Encode(out);
        }
        benchmark::DoNotOptimize(out.bytes.data());
    }
    state.SetLabel(codec == VideoCodec::kH264 ? "h264" : "mpeg4");
    SetRealtimeCounter(state, 1.0);
}
BENCHMARK(BM_EncodeAhead1080p25)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Rendering alone, the part of start-up that is not the encoder's.
void BM_RenderScene1080p(benchmark::State& state)
{
    std::vector<uint8_t> y(1920 * 1080), u(960 * 540), v(960 * 540);
    const PicturePlanes p{y.data(), 1920, u.data(), 960, v.data(), 960, 1920, 1080};
    int index = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFps; ++i)
            RenderScene(p, ++index % 50, 50, {}, 2);
        benchmark::DoNotOptimize(y.data());
    }
    SetRealtimeCounter(state, 1.0);
}
BENCHMARK(BM_RenderScene1080p)->Unit(benchmark::kMillisecond);

// Playing one second of pre-encoded 1080p25 video into a socket that another thread drains:
// what the camera does for a client once start-up is over.
void BM_PlayLoop1080p25(benchmark::State& state)
{
    StreamOptions o;
    o.width = 1920;
    o.height = 1080;
    o.loopSeconds = 1;
    o.reaction.irBroken = o.reaction.lightsBroken = true;
    std::string error;
    auto lib = VideoLibrary::Build(o, 0, &error);
    if (!lib || !lib->WaitComplete()) {
        state.SkipWithError(error.c_str());
        return;
    }
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    std::atomic<bool> done{false};
    std::thread drain([&] {   // owned here; ends when the writing side closes
        std::vector<uint8_t> buf(1 << 20);
        while (::read(fds[1], buf.data(), buf.size()) > 0) {
        }
        done = true;
    });
    std::vector<uint8_t> frame;
    int index = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFps; ++i, ++index) {
            const EncodedFrame& f = lib->frame(0, index);
            const auto h = BuildMediaHeader(f.key ? 0 : 0x80, static_cast<uint32_t>(f.bytes.size()), 0);
            frame.assign(h.begin(), h.end());
            frame.insert(frame.end(), f.bytes.begin(), f.bytes.end());
            for (size_t sent = 0; sent < frame.size();) {
                ssize_t n = ::write(fds[0], frame.data() + sent, frame.size() - sent);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            bytes += static_cast<int64_t>(frame.size());
        }
    }
    state.SetBytesProcessed(bytes);
    ::close(fds[0]);
    drain.join();
    ::close(fds[1]);
    SetRealtimeCounter(state, 1.0);
}
BENCHMARK(BM_PlayLoop1080p25)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace camsim

BENCHMARK_MAIN();
