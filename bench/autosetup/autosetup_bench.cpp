// bench_autosetup: presses "Auto  Setup" in the real main window (offscreen, with its video
// view) connected to the simulated camera, and measures
//   - the sequence's wall time, from the press to its summary, against the sum of its fixed
//     waits: the four delays (5000 + 2000 + 1000 + 1000 ms) and the one poll interval each
//     picture waits at least after it was asked for (1000 + 1000 + 100 + 100 ms);
//   - the window's event loop meanwhile: a 1 ms timer notes every gap between its runs; the
//     longest gap is the worst stall.
// Each run is preceded by as long a stretch of the same window showing the same video without
// the sequence, whose gaps are the window's own (painting the video on the UI thread).
// Usage: bench_autosetup [RUNS] [--no-video-view]: 3 runs by default; without the video view the
// pictures are still decoded but not drawn, so the gaps are the sequence's alone.
// The camera is 1280x720 at 25 fps on 127.0.0.83.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/current_session.h"
#include "app/operator_messages.h"
#include "base/job_runner.h"
#include "base/thread_keeper.h"
#include "base/thread_rules.h"
#include "base/trace.h"
#include "camsim_process.h"
#include "control/camera_control.h"
#include "ops/settings.h"
#include "panels/auto_setup.h"
#include "stream/camera_stream.h"
#include "ui/main_window.h"
#include "ui/qt_services.h"
#include "ui/video/video_view.h"
#include "video/renderer.h"

namespace {

using namespace lv;

constexpr char kCameraIp[] = "127.0.0.83";
constexpr double kDelaysMs = 5000 + 2000 + 1000 + 1000;
constexpr double kPollsMs = 1000 + 1000 + 100 + 100;

class SummarySink : public MessageSink {
public:
    void show(const std::string& text, const std::string& caption) override
    {
        lastText = text;
        lastCaption = caption;
        ++shown;
    }
    std::string lastText, lastCaption;
    int shown = 0;
};

void RunEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool CameraConnected(const AppContext& context)
{
    const auto control = CurrentControl(context);
    const auto stream = CurrentStream(context);
    return control && control->m_bConnected && stream && stream->m_bConnected;
}

struct RunFigures {
    double wallMs = 0;
    double maxGapMs = 0;
    double p99GapMs = 0;
    std::string caption;
};

// The gaps between the runs of a 1 ms timer while `during` runs the event loop.
class LoopGaps {
public:
    LoopGaps()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_gaps.push_back(static_cast<double>(m_since.nsecsElapsed()) / 1e6);
            m_since.restart();
        });
        m_since.start();
        m_ticker.start();
    }
    void Stop(RunFigures& f)
    {
        m_ticker.stop();
        std::sort(m_gaps.begin(), m_gaps.end());
        if (!m_gaps.empty()) {
            f.maxGapMs = m_gaps.back();
            f.p99GapMs = m_gaps[std::min(m_gaps.size() - 1, m_gaps.size() * 99 / 100)];
        }
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_since;
    std::vector<double> m_gaps;
};

RunFigures OneRun(AppContext& context, SummarySink& sink)
{
    const int before = sink.shown;
    LoopGaps gaps;
    QElapsedTimer wall;
    wall.start();
    AutoSetup(context);
    RunEventsUntil([&] { return sink.shown > before; }, 120000);
    RunFigures f;
    f.wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    gaps.Stop(f);
    f.caption = sink.lastCaption;
    return f;
}

// The same window, camera and video for as long, without the sequence.
RunFigures VideoOnly(double ms)
{
    LoopGaps gaps;
    RunEventsUntil([] { return false; }, static_cast<int>(ms));
    RunFigures f;
    f.wallMs = ms;
    gaps.Stop(f);
    f.caption = "(without the sequence)";
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    bool videoView = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-video-view")
            videoView = false;
        else if (std::atoi(argv[i]) > 0)
            runs = std::atoi(argv[i]);
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Settings of its own: every test but the MAC step (it would advance the station's counter).
    const std::filesystem::path config = std::filesystem::temp_directory_path() / "lumivane-bench-autosetup";
    std::filesystem::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    test::CamsimProcess camera(LV_CAMSIM_PATH, kCameraIp, {"--size=1280x720", "--no-audio"});
    if (!camera.ready()) {
        std::fprintf(stderr, "bench_autosetup: the simulated camera did not start on %s\n", kCameraIp);
        return 1;
    }

    QApplication app(argc, argv);
    AppContext context;
    QtServices services;
    SummarySink sink;
    SetMessageSink(context, &sink);
    SetTraceStream(nullptr);
    MarkThreadResponsive();
    LoadSettings(context);
    context.settings.g_auto_mac_flag = 0;

    int status = 0;
    {
        CVideoRender renderer;
        ThreadKeeper threads;
        JobRunner jobs(UiDispatcher());
        context.g_pRenderer = &renderer;
        context.g_jobRunner = &jobs;
        SetCameraServices(context, {&threads, {videoView ? &renderer : nullptr, nullptr}, camera.streamPort(),
                           camera.controlPort(), 0});
        VideoAreaFactory area;
        if (videoView)
            area = [&renderer](QWidget* parent) { return CreateVideoView(parent, renderer); };
        MainWindow window(context, 1920, 1080, area);
        window.show();
        ConnectCurrentCamera(context, kCameraIp);
        RunEventsUntil([&context] { return CameraConnected(context); }, 30000);
        if (!CameraConnected(context)) {
            std::fprintf(stderr, "bench_autosetup: no connection to %s\n", kCameraIp);
            status = 1;
        } else {
            // Let the video settle before the first run.
            RunEventsUntil([] { return false; }, 1000);
            std::printf("run  wall ms  /(delays %.0f)  /(delays+polls %.0f)  max loop gap ms  p99 gap ms  caption\n",
                        kDelaysMs, kDelaysMs + kPollsMs);
            for (int i = 1; i <= runs; ++i) {
                const RunFigures baseline = VideoOnly(kDelaysMs + kPollsMs);
                std::printf("  -  %7s  %14s  %21s  %15.1f  %10.1f  %s\n", "", "", "", baseline.maxGapMs,
                            baseline.p99GapMs, baseline.caption.c_str());
                const RunFigures f = OneRun(context, sink);
                std::printf("%3d  %7.0f  %14.3f  %21.3f  %15.1f  %10.1f  %s\n", i, f.wallMs, f.wallMs / kDelaysMs,
                            f.wallMs / (kDelaysMs + kPollsMs), f.maxGapMs, f.p99GapMs, f.caption.c_str());
                if (f.caption != "Set up correct")
                    status = 1;
            }
        }
        DisconnectCurrentCamera(context);
        threads.RequestStopAll();
        jobs.stop();
        threads.StopAll();
        SetCurrentSession(context, nullptr);
        SetCameraServices(context, {});
        context.g_jobRunner = nullptr;
        context.g_pRenderer = nullptr;
    }
    SetMessageSink(context, nullptr);
    std::filesystem::remove_all(config);
    return status;
}
