// The whole client on live 1080p video from a camera of our own on a loopback address: the
// real CIPCameraStream started by ConnectCamera, a real CVideoRender whose display side is
// PictureClock, no audio player. Per stream (H.264; MPEG-4 with --codec):
//  - 25 fps: the camera paces the frames as a live camera does. CPU per frame of the client
//    process (reception, decode, DrawFrame by reference, and whatever its other threads spend
//    meanwhile) as a ratio to the ffmpeg tool decoding and converting the same file on one
//    thread at the same pace (-re), and to the tool decoding alone, each run before and after
//    the client; latency from the camera's write of a frame's last byte to its picture's
//    pictureReady; resident memory.
//  - flat out: the camera sends as fast as the client takes the frames, in pairs with a flat-out
//    run of the tool, alternating which goes first; the median ratio of the pairs.
// Ratios only: the machine is shared and its speed drifts, so each client run is set against
// tool runs next to it. The client's trace lines go to /dev/null; the table to standard output.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "bench_clips.h"
#include "client_runner.h"
#include "ffmpeg_reference.h"
#include "loopback_camera.h"
#include "process_meter.h"

namespace {

using namespace lv::bench;

struct Options {
    int frames = 500;         // per stream: 20 s at 25 frames per second
    int firstMeasured = 25;   // the first GOP makes the decoder and the scaler; not measured
    int pairs = 3;            // flat-out client/tool pairs per stream
    std::vector<std::string> codecs = {"h264"};
    std::string ip = "127.0.0.77";
    std::string clips = "/tmp/lumivane-bench-client";
};

constexpr int kMaxFrames = 3000;
constexpr int kPrepareTimeoutMs = 15 * 60 * 1000;   // the first run encodes the streams

void Usage(FILE* out)
{
    std::fprintf(out,
                 "Usage: bench_client [--frames=N] [--first-measured=N] [--pairs=N] [--codec=h264|mpeg4|both]\n"
                 "                    [--ip=127.0.0.X] [--clips=DIR]\n"
                 "Defaults: 500 frames (20 s at 25 fps), the first 25 not measured, 3 flat-out pairs, H.264\n"
                 "only, camera on 127.0.0.77, streams cached in /tmp/lumivane-bench-client.\n");
}

std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        const std::string key = arg.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
        if (key == "--frames")
            o.frames = std::atoi(value.c_str());
        else if (key == "--first-measured")
            o.firstMeasured = std::atoi(value.c_str());
        else if (key == "--pairs")
            o.pairs = std::atoi(value.c_str());
        else if (key == "--codec" && value == "both")
            o.codecs = {"h264", "mpeg4"};
        else if (key == "--codec" && (value == "h264" || value == "mpeg4"))
            o.codecs = {value};
        else if (key == "--ip" && !value.empty())
            o.ip = value;
        else if (key == "--clips" && !value.empty())
            o.clips = value;
        else
            return std::nullopt;
    }
    if (o.frames < 2 || o.frames > kMaxFrames || o.firstMeasured < 1 || o.firstMeasured >= o.frames || o.pairs < 0)
        return std::nullopt;
    return o;
}

struct StreamFigures {
    std::string tag;
    double rssBefore = 0;   // MiB, before the stream's first connection
    ClientRun paced;
    Reference pacedToolBefore;
    Reference pacedToolAfter;
    Reference pacedTool;   // the mean of the two
    Reference pacedDecode;   // the tool decoding alone: the mean of a run before and one after
    std::vector<ClientRun> flat;
    std::vector<Reference> flatTool;
    std::vector<Reference> flatDecode;
};

Reference MeanOf(const Reference& a, const Reference& b)
{
    Reference mean;
    if (a.ok && b.ok) {
        mean.ok = true;
        mean.perFrame = {(a.perFrame.user + b.perFrame.user) / 2, (a.perFrame.sys + b.perFrame.sys) / 2};
    }
    return mean;
}

StreamFigures MeasureStream(ClientRunner& runner, const Options& options, const StreamRecipe& recipe, size_t index,
                            int frames)
{
    const std::string path = StreamFile(options.clips, recipe).string();
    StreamFigures f;
    f.tag = recipe.tag;
    f.rssBefore = StatusMiB("VmRSS");
    // The paced tool runs before and after the paced client, so that a drift of the machine's
    // speed over the minute cancels out.
    f.pacedToolBefore = FfmpegReference(path, frames, options.firstMeasured, true);
    const Reference decodeBefore = FfmpegReference(path, frames, options.firstMeasured, true, false);
    f.paced = runner.Run(index, true);
    const Reference decodeAfter = FfmpegReference(path, frames, options.firstMeasured, true, false);
    f.pacedToolAfter = FfmpegReference(path, frames, options.firstMeasured, true);
    f.pacedTool = MeanOf(f.pacedToolBefore, f.pacedToolAfter);
    f.pacedDecode = MeanOf(decodeBefore, decodeAfter);
    for (int pair = 0; pair < options.pairs; ++pair) {
        if (pair % 2 == 0) {
            f.flat.push_back(runner.Run(index, false));
            f.flatTool.push_back(FfmpegReference(path, frames, options.firstMeasured, false));
            f.flatDecode.push_back(FfmpegReference(path, frames, options.firstMeasured, false, false));
        } else {
            f.flatDecode.push_back(FfmpegReference(path, frames, options.firstMeasured, false, false));
            f.flatTool.push_back(FfmpegReference(path, frames, options.firstMeasured, false));
            f.flat.push_back(runner.Run(index, false));
        }
    }
    return f;
}

double Median(std::vector<double> values) { return Percentile(std::move(values), 0.5); }


void PrintFailure(FILE* out, const std::string& tag, const char* mode, const ClientRun& c, int frames)
{
    std::fprintf(out, "%-6s %-9s  failed: %d of %d frames sent, %d pictures, %s\n", tag.c_str(), mode, c.sent, frames,
                 c.pictures, c.decoded ? "last picture decoded" : "no decoded picture");
}

// One table row: CPU figures in ms per frame, latencies in ms.
struct RowFigures {
    int frames = 0;
    double client = 0, stream = 0, bench = 0, user = 0, sys = 0, tool = 0, decode = 0, fps = 0;
    double ratio = 0;         // against the tool's decode + conversion; 0: no tool figure
    double ratioDecode = 0;   // against the tool's decode alone; 0: no figure
};

void PrintRow(FILE* out, const std::string& tag, const char* mode, const RowFigures& r, const ClientRun* paced)
{
    char tool[16] = "-", ratio[16] = "-", decode[16] = "-", ratioDecode[16] = "-";
    char p50[16] = "-", p99[16] = "-", pmax[16] = "-";
    if (r.ratio > 0) {
        std::snprintf(tool, sizeof tool, "%.2f", r.tool);
        std::snprintf(ratio, sizeof ratio, "%.2f", r.ratio);
    }
    if (r.ratioDecode > 0) {
        std::snprintf(decode, sizeof decode, "%.2f", r.decode);
        std::snprintf(ratioDecode, sizeof ratioDecode, "%.2f", r.ratioDecode);
    }
    if (paced) {
        std::snprintf(p50, sizeof p50, "%.2f", paced->latencyMedian);
        std::snprintf(p99, sizeof p99, "%.2f", paced->latencyP99);
        std::snprintf(pmax, sizeof pmax, "%.2f", paced->latencyMax);
    }
    std::fprintf(out, "%-6s %-9s %6d %7.2f %7.2f %7s %6s %7s %6s  %8s %8s %8s %7.1f   %5.2f/%4.2f %6.3f\n",
                 tag.c_str(), mode, r.frames, r.client, r.stream, tool, ratio, decode, ratioDecode, p50, p99, pmax, r.fps,
                 r.user, r.sys, r.bench);
}

void PrintStream(FILE* out, const StreamFigures& f, int frames)
{
    const ClientRun& p = f.paced;
    if (!p.ok) {
        PrintFailure(out, f.tag, "25 fps", p, frames);
    } else {
        RowFigures r;
        r.frames = p.measured;
        r.client = p.clientPerFrame() * 1e3;
        r.stream = p.streamThreadPerFrame * 1e3;
        r.bench = p.benchThreadPerFrame * 1e3;
        r.user = p.processPerFrame.user * 1e3;
        r.sys = p.processPerFrame.sys * 1e3;
        r.fps = p.fps;
        if (f.pacedTool.ok) {
            r.tool = f.pacedTool.perFrame.total() * 1e3;
            r.ratio = r.client / r.tool;
        }
        if (f.pacedDecode.ok) {
            r.decode = f.pacedDecode.perFrame.total() * 1e3;
            r.ratioDecode = r.client / r.decode;
        }
        PrintRow(out, f.tag, "25 fps", r, &p);
    }

    std::vector<double> client, stream, bench, user, sys, toolCpu, ratios, decodeCpu, decodeRatios, fps;
    for (size_t i = 0; i < f.flat.size(); ++i) {
        const ClientRun& c = f.flat[i];
        if (!c.ok) {
            PrintFailure(out, f.tag, "flat out", c, frames);
            continue;
        }
        client.push_back(c.clientPerFrame());
        stream.push_back(c.streamThreadPerFrame);
        bench.push_back(c.benchThreadPerFrame);
        user.push_back(c.processPerFrame.user);
        sys.push_back(c.processPerFrame.sys);
        fps.push_back(c.fps);
        if (f.flatTool[i].ok) {
            toolCpu.push_back(f.flatTool[i].perFrame.total());
            ratios.push_back(c.clientPerFrame() / f.flatTool[i].perFrame.total());
        }
        if (f.flatDecode[i].ok) {
            decodeCpu.push_back(f.flatDecode[i].perFrame.total());
            decodeRatios.push_back(c.clientPerFrame() / f.flatDecode[i].perFrame.total());
        }
    }
    if (!client.empty()) {
        RowFigures r;
        r.frames = f.flat.front().measured;
        r.client = Median(client) * 1e3;
        r.stream = Median(stream) * 1e3;
        r.bench = Median(bench) * 1e3;
        r.user = Median(user) * 1e3;
        r.sys = Median(sys) * 1e3;
        r.fps = Median(fps);
        if (!ratios.empty()) {
            r.tool = Median(toolCpu) * 1e3;
            r.ratio = Median(ratios);
        }
        if (!decodeRatios.empty()) {
            r.decode = Median(decodeCpu) * 1e3;
            r.ratioDecode = Median(decodeRatios);
        }
        PrintRow(out, f.tag, "flat out", r, nullptr);
    }
    if (f.pacedTool.ok)
        std::fprintf(out, "%-6s the 25 fps tool before and after the client: %.2f and %.2f ms\n", f.tag.c_str(),
                     f.pacedToolBefore.perFrame.total() * 1e3, f.pacedToolAfter.perFrame.total() * 1e3);
    if (!ratios.empty()) {
        std::fprintf(out, "%-6s flat-out ratios of the pairs:", f.tag.c_str());
        for (double r : ratios)
            std::fprintf(out, " %.2f", r);
        std::fprintf(out, "; against decoding alone:");
        for (double r : decodeRatios)
            std::fprintf(out, " %.2f", r);
        std::fprintf(out, "\n");
    }
    if (p.ok && !toolCpu.empty())
        std::fprintf(out, "%-6s the 25 fps client against the flat-out tool: %.2f\n", f.tag.c_str(),
                     p.clientPerFrame() / Median(toolCpu));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        Usage(stdout);
        return 0;
    }
    const std::optional<Options> parsed = ParseOptions(argc, argv);
    if (!parsed) {
        Usage(stderr);
        return 2;
    }
    const Options& options = *parsed;

    // The stream thread traces every frame on standard output; the report keeps the original.
    std::fflush(stdout);
    const int reportFd = ::dup(STDOUT_FILENO);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (reportFd < 0 || devNull < 0 || ::dup2(devNull, STDOUT_FILENO) < 0)
        return 1;
    ::close(devNull);
    FILE* out = ::fdopen(reportFd, "w");
    if (!out)
        return 1;
    std::setvbuf(out, nullptr, _IOLBF, 0);

    std::vector<StreamRecipe> recipes;
    for (const std::string& codec : options.codecs)
        recipes.push_back(RecipeFor(codec, options.frames));
    std::fprintf(out, "Preparing %zu stream(s) of %d frames in %s (the first run encodes them)...\n", recipes.size(),
                 options.frames, options.clips.c_str());
    // Forked while this process runs one thread; the client's threads start later.
    LoopbackCamera camera(options.ip, options.clips, recipes, options.frames);
    if (!camera.ready(kPrepareTimeoutMs)) {
        std::fprintf(out, "the loopback camera did not start (ffmpeg tool missing, or %s unusable?)\n",
                     options.ip.c_str());
        return 1;
    }
    const double baselineRss = StatusMiB("VmRSS");

    std::vector<StreamFigures> figures;
    {
        ClientRunner runner(options.ip, options.firstMeasured, camera);
        for (size_t s = 0; s < recipes.size(); ++s)
            figures.push_back(MeasureStream(runner, options, recipes[s], s, camera.frames(s)));
    }

    std::fprintf(out, "\nWhole client, %dx%d from a loopback camera on %s, %d frames a run, frames %d.. measured.\n",
                 kWidth, kHeight, options.ip.c_str(), options.frames, options.firstMeasured);
    std::fprintf(out,
                 "CPU in ms per frame. client: the client process without the benchmark's own thread (bench);\n"
                 "stream: the client's stream thread alone; user/sys: the whole process. tool: ffmpeg -threads 1\n"
                 "[-re] -i FILE -filter_threads 1 -pix_fmt yuyv422 -sws_flags fast_bilinear -f null -, over the\n"
                 "same frames, -re on the 25 fps row; ratio: client/tool. decode: the same without -pix_fmt and\n"
                 "-sws_flags (the decoder's own format, no conversion); vs dec: client/decode. Flat out: medians\n"
                 "of %d runs of each.\n"
                 "Latency in ms: the camera's write of a frame's last byte to the picture's pictureReady.\n\n",
                 options.pairs);
    std::fprintf(out, "%-6s %-9s %6s %7s %7s %7s %6s %7s %6s  %8s %8s %8s %7s   %10s %6s\n", "stream", "mode", "frames",
                 "client", "stream", "tool", "ratio", "decode", "vs dec", "lat p50", "lat p99", "lat max", "fps",
                 "user/sys", "bench");
    bool allOk = true;
    double hwm = 0;
    for (const StreamFigures& f : figures) {
        PrintStream(out, f, options.frames);
        allOk = allOk && f.paced.ok;
        for (const ClientRun& c : f.flat)
            allOk = allOk && c.ok;
    }
    std::fprintf(out, "\nResident memory, MiB: VmRSS %.1f before the first connection.\n", baselineRss);
    for (const StreamFigures& f : figures) {
        double flatRss = 0;
        hwm = std::max(hwm, f.paced.hwmMiB);
        for (const ClientRun& c : f.flat) {
            flatRss = std::max(flatRss, c.rssMiB);
            hwm = std::max(hwm, c.hwmMiB);
        }
        const double after = f.flat.empty() ? f.paced.rssAfterMiB : f.flat.back().rssAfterMiB;
        std::fprintf(out, "%-6s %.1f before; up to %.1f streaming at 25 fps (+%.1f), up to %.1f flat out; %.1f after the\n"
                     "       last disconnect, heap trimmed\n",
                     f.tag.c_str(), f.rssBefore, f.paced.rssMiB, f.paced.rssMiB - f.rssBefore, flatRss, after);
    }
    std::fprintf(out, "VmHWM %.1f\n", hwm);
    std::fprintf(out, "Goals: client CPU per frame <= 0.95 x the tool's decode + conversion, <= 1.05 x its decode\n"
                      "alone. Latency to the GL draw: bench_client_gl.\n");
    std::fclose(out);
    return allOk ? 0 : 1;
}
