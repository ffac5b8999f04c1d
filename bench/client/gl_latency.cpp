// The whole path from the socket to the screen, with the program's real video views: the
// loopback camera sends 1080p H.264 at 25 fps to a real CIPCameraStream, whose pictures go by
// reference through the renderer to a GlVideoView (and, for comparison, a SoftVideoView) of the
// video area's size on a 1920 x 1080 screen. For every picture drawn: the time from the camera's
// write of its frame's last byte to the draw call returning (glFinish after the draw, so the
// software rasterizer has really drawn it); and the CPU per frame of the whole process, the
// view's drawing included. Run under an X server: xvfb-run -a -s "-screen 0 1920x1080x24".
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/thread_keeper.h"
#include "bench_clips.h"
#include "client_runner.h"
#include "device/camera_session.h"
#include "loopback_camera.h"
#include "process_meter.h"
#include "ui/video/video_display.h"
#include "ui/video/video_view.h"
#include "video/frame_tap.h"
#include "video/renderer.h"

namespace {

using namespace lv;
using namespace lv::bench;

constexpr int kAreaWidth = 1455;   // the video area of the main window on a 1920 x 1080 screen
constexpr int kAreaHeight = 1021;
constexpr int kFirstMeasured = 25;
constexpr int kSlackMs = 20000;

struct Options {
    int frames = 250;
    std::vector<VideoPath> views = {VideoPath::OpenGl, VideoPath::Software};
    std::string ip = "127.0.0.78";
    std::string clips = "/tmp/lumivane-bench-client";
};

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
        else if (key == "--view" && value == "opengl")
            o.views = {VideoPath::OpenGl};
        else if (key == "--view" && value == "software")
            o.views = {VideoPath::Software};
        else if (key == "--view" && value == "both")
            o.views = {VideoPath::OpenGl, VideoPath::Software};
        else if (key == "--ip" && !value.empty())
            o.ip = value;
        else if (key == "--clips" && !value.empty())
            o.clips = value;
        else
            return std::nullopt;
    }
    if (o.frames <= kFirstMeasured + 1 || o.frames > 3000)
        return std::nullopt;
    return o;
}

struct Drawn {
    int64_t receivedNs;
    int64_t drawnNs;
    CpuTimes cpu;   // the process's, right after the draw
};

struct ViewRun {
    bool ok = false;
    int sent = 0;
    int drawn = 0;
    double latencyMedian = 0, latencyP99 = 0, latencyMax = 0;   // ms
    double cpuPerFrame = 0;                                     // ms, whole process
};

ViewRun RunView(QApplication& app, LoopbackCamera& camera, const Options& options, VideoPath path)
{
    ViewRun run;
    CVideoRender renderer;
    std::unique_ptr<QWidget> view(CreateVideoView(nullptr, renderer, path));
    view->resize(kAreaWidth, kAreaHeight);
    view->show();
    for (int i = 0; i < 500 && !(view->windowHandle() && view->windowHandle()->isExposed()); ++i)
        app.processEvents(QEventLoop::AllEvents, 10);

    std::vector<Drawn> drawn;
    drawn.reserve(static_cast<size_t>(options.frames) + 16);
    VideoDisplay* display = VideoDisplayOf(view.get());
    display->setPictureShownHook([&](const VideoPicture& picture) {
        if (!picture.decoded())
            return;
        if (QOpenGLContext* gl = QOpenGLContext::currentContext())
            gl->functions()->glFinish();
        drawn.push_back({picture.receivedNs(), MonotonicNs(), ProcessCpu()});
    });

    ThreadKeeper threads;
    if (!camera.serve(0, true)) {
        std::fprintf(stderr, "the camera takes no more clients\n");
        return run;
    }
    auto session = CameraSession::Create({options.ip, camera.streamPort(), RefusingPort(options.ip), 0}, nullptr,
                                         {&renderer, nullptr});
    if (!session->Start(threads)) {
        std::fprintf(stderr, "the session did not start\n");
        camera.finished(kSlackMs);
        return run;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto streamEnd = start + std::chrono::milliseconds(options.frames * 1000 / kFramesPerSecond);
    const auto deadline = streamEnd + std::chrono::milliseconds(kSlackMs);
    // Until the stream is over and no picture has come for a second (a display skips pictures
    // when it falls behind, so their number says nothing).
    auto lastChange = start;
    size_t seen = 0;
    for (auto now = start; now < deadline; now = std::chrono::steady_clock::now()) {
        app.processEvents(QEventLoop::AllEvents, 5);
        if (drawn.size() != seen) {
            seen = drawn.size();
            lastChange = now;
        }
        if (now > streamEnd && now - lastChange > std::chrono::seconds(1))
            break;
    }
    session->Stop();
    threads.StopAll();
    session.reset();
    display->setPictureShownHook(nullptr);
    renderer.ReleaseSurfaces();
    run.sent = camera.finished(kSlackMs);
    run.drawn = static_cast<int>(drawn.size());
    if (run.sent <= kFirstMeasured)
        return run;

    // Each picture belongs to the last frame whose last byte the camera had written when the
    // client's read completed.
    std::vector<int64_t> sent;
    for (int i = 0; i < run.sent; ++i)
        sent.push_back(camera.sentAtNs(i));
    std::vector<double> latencies;
    const Drawn* first = nullptr;
    const Drawn* last = nullptr;
    int firstFrame = 0, lastFrame = 0;
    for (const Drawn& d : drawn) {
        const auto after = std::upper_bound(sent.begin(), sent.end(), d.receivedNs);
        if (after == sent.begin())
            continue;
        const int frame = static_cast<int>(after - sent.begin()) - 1;
        if (frame < kFirstMeasured)
            continue;
        if (!first) {
            first = &d;
            firstFrame = frame;
        }
        last = &d;
        lastFrame = frame;
        latencies.push_back(static_cast<double>(d.drawnNs - sent[static_cast<size_t>(frame)]) * 1e-6);
    }
    if (latencies.empty() || lastFrame <= firstFrame)
        return run;
    run.latencyMedian = Percentile(latencies, 0.5);
    run.latencyP99 = Percentile(latencies, 0.99);
    run.latencyMax = Percentile(latencies, 1.0);
    // Per frame the camera sent, whether the view drew its picture or skipped it.
    run.cpuPerFrame = (last->cpu - first->cpu).total() * 1e3 / (lastFrame - firstFrame);
    run.ok = true;
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> parsed = ParseOptions(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "Usage: bench_client_gl [--frames=N] [--view=opengl|software|both] [--ip=127.0.0.X] "
                             "[--clips=DIR]\n(under an X server; defaults: 250 frames, both views)\n");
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

    // Forked while this process runs one thread: before the window system's.
    LoopbackCamera camera(options.ip, options.clips, {RecipeFor("h264", options.frames)}, options.frames);
    if (!camera.ready(15 * 60 * 1000)) {
        std::fprintf(out, "the loopback camera did not start\n");
        return 1;
    }
    QApplication app(argc, argv);
    std::fprintf(out,
                 "1080p H.264 at 25 fps from a loopback camera into a %dx%d video view; frames %d.. measured.\n"
                 "Latency in ms: the camera's write of a frame's last byte to the view's draw returning (glFinish\n"
                 "after the draw). CPU: the whole process per frame the camera sent, the drawing included.\n\n",
                 kAreaWidth, kAreaHeight, kFirstMeasured);
    std::fprintf(out, "%-9s %6s %6s %8s %8s %8s %9s\n", "view", "sent", "drawn", "lat p50", "lat p99", "lat max",
                 "CPU ms");
    bool ok = true;
    for (VideoPath path : options.views) {
        const ViewRun run = RunView(app, camera, options, path);
        const char* name = path == VideoPath::OpenGl ? "OpenGL" : "software";
        if (!run.ok) {
            std::fprintf(out, "%-9s failed: %d frames sent, %d pictures drawn\n", name, run.sent, run.drawn);
            ok = false;
            continue;
        }
        std::fprintf(out, "%-9s %6d %6d %8.2f %8.2f %8.2f %9.2f\n", name, run.sent, run.drawn, run.latencyMedian,
                     run.latencyP99, run.latencyMax, run.cpuPerFrame);
    }
    std::fprintf(out, "Goal: p99 below 16 ms with OpenGL on Mesa.\n");
    std::fclose(out);
    return ok ? 0 : 1;
}
