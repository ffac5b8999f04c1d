// Frames per second of CVideoDecoder on 1920x1080 streams, against the limit: a minimal loop
// in this same binary that feeds the same frames to libavcodec (one thread, low delay) and
// converts each picture with sws_scale (fast bilinear) into one buffer. Printed as ratios after
// the benchmarks, with the ffmpeg tool's own figure for each file for scale.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "video/video_decoder.h"
#include "video_clips.h"

namespace {

using lv::test::Bytes;
using lv::test::Clip;
using lv::test::ClipRecipe;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 75;   // three seconds at 25 frames per second
constexpr int kPassPairs = 40;

struct Stream {
    const char* tag;
    ClipRecipe recipe;
    Clip clip;
    std::string path;
};

std::vector<Stream>& Streams()
{
    static std::vector<Stream> streams = {
        {"h264_main",
         {"bench_h264_main_1080p_3s", lv::CVideoDecoder::kH264, "testsrc=s=1920x1080:r=25", kFrames,
          "-c:v libx264 -profile:v main -bf 0 -b:v 6M"},
         {},
         {}},
        {"h264_baseline",
         {"bench_h264_baseline_1080p_3s", lv::CVideoDecoder::kH264, "testsrc=s=1920x1080:r=25", kFrames,
          "-c:v libx264 -profile:v baseline -b:v 6M"},
         {},
         {}},
        {"mpeg4",
         {"bench_mpeg4_1080p_3s", lv::CVideoDecoder::kMpeg4, "testsrc=s=1920x1080:r=25", kFrames, "-c:v mpeg4 -b:v 8M"},
         {},
         {}},
    };
    return streams;
}

// The limit: the least a live decoder can do per frame.
class MinimalLoop {
public:
    explicit MinimalLoop(int selector)
    {
        const AVCodec* codec =
            avcodec_find_decoder(selector == lv::CVideoDecoder::kH264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4);
        m_context = avcodec_alloc_context3(codec);
        m_context->thread_count = 1;
        m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        avcodec_open2(m_context, codec, nullptr);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
    }
    ~MinimalLoop()
    {
        sws_freeContext(m_scaler);
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_context);
    }
    MinimalLoop(const MinimalLoop&) = delete;
    MinimalLoop& operator=(const MinimalLoop&) = delete;

    int decode(const Bytes& padded, int size, uint8_t* output)
    {
        m_packet->data = const_cast<uint8_t*>(padded.data());
        m_packet->size = size;
        if (avcodec_send_packet(m_context, m_packet) < 0)
            return -1;
        int written = -1;
        while (avcodec_receive_frame(m_context, m_frame) == 0) {
            if (!m_scaler)
                m_scaler = sws_getContext(m_frame->width, m_frame->height, static_cast<AVPixelFormat>(m_frame->format),
                                          m_frame->width, m_frame->height, AV_PIX_FMT_YUYV422, SWS_FAST_BILINEAR,
                                          nullptr, nullptr, nullptr);
            uint8_t* dst[4] = {output, nullptr, nullptr, nullptr};
            const int stride[4] = {m_frame->width * 2, 0, 0, 0};
            sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, m_frame->height, dst, stride);
            written = 0;
        }
        return written;
    }

private:
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scaler = nullptr;
};

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0)
        return 0.0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
    double decoderFps = 0;
    double limitFps = 0;
    double ratio = 0;
};

std::map<std::string, Figures>& Results()
{
    static std::map<std::string, Figures> results;
    return results;
}

// Each iteration runs the whole clip through both loops, one after the other, in alternating
// order. The machine is shared and its speed drifts; two passes side by side see the same
// machine, so the ratio is taken pass pair by pass pair (median), on thread CPU time.
void BM_DecoderAgainstLimit(benchmark::State& state, const Stream* stream)
{
    const auto& frames = stream->clip.frames;
    std::vector<Bytes> padded;
    for (const auto& frame : frames) {
        padded.push_back(frame);
        padded.back().resize(frame.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    }
    lv::CVideoDecoder decoder(kWidth, kHeight, stream->recipe.selector);
    MinimalLoop limit(stream->recipe.selector);
    std::vector<uint8_t> picture(lv::kPictureBufferSize);
    std::vector<double> decoderSeconds, limitSeconds, ratios;

    auto decoderPass = [&] {
        const double start = ThreadCpuSeconds();
        for (const auto& frame : frames)
            benchmark::DoNotOptimize(decoder.decode_frame(frame.data(), picture.data(), static_cast<int>(frame.size())));
        benchmark::ClobberMemory();
        return ThreadCpuSeconds() - start;
    };
    auto limitPass = [&] {
        const double start = ThreadCpuSeconds();
        for (size_t i = 0; i < frames.size(); ++i)
            benchmark::DoNotOptimize(limit.decode(padded[i], static_cast<int>(frames[i].size()), picture.data()));
        benchmark::ClobberMemory();
        return ThreadCpuSeconds() - start;
    };
    bool decoderFirst = true;
    for (auto _ : state) {
        double d = 0, l = 0;
        if (decoderFirst) {
            d = decoderPass();
            l = limitPass();
        } else {
            l = limitPass();
            d = decoderPass();
        }
        decoderFirst = !decoderFirst;
        decoderSeconds.push_back(d);
        limitSeconds.push_back(l);
        ratios.push_back(l / d);
        state.SetIterationTime(d + l);
    }
    const double n = static_cast<double>(frames.size());
    const Figures f{n / Median(decoderSeconds), n / Median(limitSeconds), Median(ratios)};
    Results()[stream->tag] = f;
    state.counters["decoder_fps"] = f.decoderFps;
    state.counters["limit_fps"] = f.limitFps;
    state.counters["ratio"] = f.ratio;
}

// The ffmpeg tool decoding and converting the same file on one thread, in frames per second of
// its user time (like the thread CPU time above; wall time on a shared machine measures the
// neighbours as well).
double FfmpegToolFps(const std::string& path, size_t frames)
{
    const std::string command = "ffmpeg -nostdin -hide_banner -benchmark -threads 1 -i \"" + path +
                                "\" -filter_threads 1 -pix_fmt yuyv422 -sws_flags fast_bilinear -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return 0.0;
    std::string out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    const auto at = out.find("utime=");
    if (at == std::string::npos)
        return 0.0;
    const double seconds = std::atof(out.c_str() + at + 6);
    return seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
}

}  // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_ERROR);
    lv::test::ClipFolder folder("/tmp/lumivane-bench-video");
    for (auto& stream : Streams()) {
        stream.clip = lv::test::MakeClip(folder.path(), stream.recipe, false);
        stream.path = lv::test::ClipPath(folder.path(), stream.recipe).string();
        std::printf("%s: %zu frames, %zu bytes\n", stream.tag, stream.clip.frames.size(),
                    lv::test::ReadFileBytes(stream.path).size());
        benchmark::RegisterBenchmark((std::string("DecoderAgainstLimit/") + stream.tag).c_str(),
                                     BM_DecoderAgainstLimit, &stream)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(kPassPairs);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-16s %12s %12s %8s %16s\n", "stream", "decoder fps", "limit fps", "ratio", "ffmpeg tool fps");
    for (const auto& stream : Streams()) {
        auto it = Results().find(stream.tag);
        if (it == Results().end())
            continue;
        const Figures& f = it->second;
        std::printf("%-16s %12.1f %12.1f %8.3f %16.1f\n", stream.tag, f.decoderFps, f.limitFps, f.ratio,
                    FfmpegToolFps(stream.path, stream.clip.frames.size()));
    }
    std::printf("goal: ratio >= 0.97 (frames per second on thread CPU time)\n");
    return 0;
}
