// What the stream thread pays per picture in DrawFrame, as a ratio to one plain memcpy of a
// 1080p packed 4:2:2 picture (4,147,200 bytes) measured in the same run. DrawFrame hands the
// decoder's picture over by reference, so the ratio should be a small fraction of 1. Also the
// software view's conversion per new picture, from the decoder's planes and from packed YUYV.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "video/png_file.h"
#include "video/renderer.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kPictureBytes = static_cast<size_t>(kWidth) * 2 * kHeight;

class QuietTarget : public lv::RenderTarget {
public:
    void pictureReady() override { ++wakes; }
    void surfacesReleased() override {}
    long wakes = 0;
};

std::vector<uint8_t> Picture()
{
    std::vector<uint8_t> picture(kPictureBytes);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
    return picture;
}

// A decoded 1080p picture as the H.264 decoder gives it: I420 planes, rows padded.
lv::VideoPicture DecodedPicture()
{
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    av_frame_get_buffer(frame, 64);
    for (int plane = 0; plane < 3; ++plane)
        std::memset(frame->data[plane], 100 + plane, static_cast<size_t>(frame->linesize[plane]) * (plane ? kHeight / 2 : kHeight));
    lv::VideoPicture picture = lv::VideoPicture::Adopt(frame);
    av_frame_free(&frame);
    return picture;
}

void BM_Memcpy1080p(benchmark::State& state)
{
    const auto source = Picture();
    std::vector<uint8_t> target(kPictureBytes, 0);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kPictureBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPictureBytes);
}

// The display never comes round: every picture replaces the undisplayed one.
void BM_DrawFrame1080p(benchmark::State& state)
{
    const lv::VideoPicture pictures[2] = {DecodedPicture(), DecodedPicture()};
    QuietTarget target;
    lv::CVideoRender renderer;
    renderer.Init(&target);
    renderer.CreateSurfaces(kWidth, kHeight);
    size_t i = 0;
    for (auto _ : state) {
        renderer.DrawFrame(pictures[i++ % 2]);
        benchmark::ClobberMemory();
    }
}

// The display takes every picture, so every DrawFrame also wakes it.
void BM_DrawFrameTaken1080p(benchmark::State& state)
{
    const lv::VideoPicture pictures[2] = {DecodedPicture(), DecodedPicture()};
    QuietTarget target;
    lv::CVideoRender renderer;
    renderer.Init(&target);
    renderer.CreateSurfaces(kWidth, kHeight);
    size_t i = 0;
    for (auto _ : state) {
        renderer.DrawFrame(pictures[i++ % 2]);
        benchmark::DoNotOptimize(renderer.TakePicture().picture.plane(0));
    }
}

// The software view's work per new picture on the UI thread: 1080p to the 1455 x 1021 video area
// of a 1920 x 1080 screen, from the decoder's I420 planes (what it gets now) or from packed YUYV
// (what it got before). Arguments: the source format, the swscale flags.
void BM_SoftwareConvert1080p(benchmark::State& state)
{
    const auto packed = Picture();
    const lv::VideoPicture planar = DecodedPicture();
    const bool fromPlanes = state.range(0) == AV_PIX_FMT_YUV420P;
    constexpr int kAreaWidth = 1455, kAreaHeight = 1021;
    std::vector<uint8_t> image(static_cast<size_t>(kAreaWidth) * 4 * kAreaHeight);
    SwsContext* scaler = sws_getContext(kWidth, kHeight, static_cast<AVPixelFormat>(state.range(0)), kAreaWidth,
                                        kAreaHeight, AV_PIX_FMT_RGB32, static_cast<int>(state.range(1)), nullptr,
                                        nullptr, nullptr);
    const uint8_t* const packedIn[4] = {packed.data(), nullptr, nullptr, nullptr};
    const int packedStride[4] = {kWidth * 2, 0, 0, 0};
    const uint8_t* const* in = fromPlanes ? planar.frame()->data : packedIn;
    const int* inStride = fromPlanes ? planar.frame()->linesize : packedStride;
    uint8_t* const out[4] = {image.data(), nullptr, nullptr, nullptr};
    const int outStride[4] = {kAreaWidth * 4, 0, 0, 0};
    for (auto _ : state)
        benchmark::DoNotOptimize(sws_scale(scaler, in, inStride, 0, kHeight, out, outStride));
    sws_freeContext(scaler);
}

// "Save picture…" on the UI thread: a 1080p picture of the test pattern to PNG.
void BM_SavePng1080p(benchmark::State& state)
{
    const auto packed = Picture();
    const lv::VideoPicture picture = lv::VideoPicture::CopyYuyv(packed.data(), kWidth, kHeight);
    const std::string path = "/tmp/lumivane-bench-render-" + std::to_string(::getpid()) + ".png";
    for (auto _ : state)
        benchmark::DoNotOptimize(lv::WritePng(path, picture));
    std::remove(path.c_str());
}

BENCHMARK(BM_Memcpy1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawFrame1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawFrameTaken1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwareConvert1080p)
    ->Args({AV_PIX_FMT_YUV420P, SWS_BILINEAR})
    ->Args({AV_PIX_FMT_YUYV422, SWS_BILINEAR})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SavePng1080p)->Unit(benchmark::kMillisecond);

// Keeps the per-iteration real time of each benchmark so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    struct Micros {
        double real, cpu;
    };
    std::map<std::string, Micros> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // CPU time as well as real time: on a loaded machine real time mostly measures the scheduler.
    const auto& times = reporter.times;
    const auto reference = times.find("BM_Memcpy1080p");
    if (reference == times.end() || reference->second.real <= 0 || reference->second.cpu <= 0)
        return 0;
    const auto& ref = reference->second;
    for (const char* name : {"BM_DrawFrame1080p", "BM_DrawFrameTaken1080p"}) {
        const auto it = times.find(name);
        if (it == times.end())
            continue;
        const auto& t = it->second;
        std::printf("%s / memcpy: real %.4f (%.3f us vs %.0f us), cpu %.4f (%.3f us vs %.0f us)"
                    " per 1080p picture\n",
                    name, t.real / ref.real, t.real, ref.real, t.cpu / ref.cpu, t.cpu, ref.cpu);
    }
    return 0;
}
