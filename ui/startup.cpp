#include "ui/startup.h"

#include <QApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

#include "app/context.h"
#include "app/current_session.h"
#include "app/station_change_lines.h"
#include "audio/audio_player.h"
#include "audio/speech_player.h"
#include "base/job_runner.h"
#include "base/thread_keeper.h"
#include "base/thread_rules.h"
#include "discovery/camera_search.h"
#include "ops/settings.h"
#include "panels/auto_setup.h"
#include "panels/discovery_view.h"
#include "ui/command_line.h"
#include "ui/qt_services.h"
#include "ui/quit_signals.h"
#include "ui/screenshot.h"
#include "ui/video/gl_probe_process.h"
#include "ui/video/video_area_controls.h"
#include "ui/video/video_display.h"
#include "ui/video/video_view.h"
#include "video/ffmpeg_log.h"
#include "video/frame_tap.h"
#include "video/renderer.h"
#include "video/stream_meter.h"
#include "video/stream_recorder.h"

namespace lv {

namespace {

constexpr int kExitUsage = 2;

std::vector<std::string> ArgsOf(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return args;
}

std::vector<std::string> ArgsOf(const QStringList& arguments)
{
    std::vector<std::string> args;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        args.push_back(arguments[i].toStdString());
    return args;
}

int RefuseOptions(const CommandLine& options)
{
    std::fprintf(stderr, "lumivane: %s\n%s", options.error.c_str(), UsageText().c_str());
    return kExitUsage;
}

// Help, version and plain mistakes need no display.
bool AnswerWithoutWindow(const CommandLine& options, int& exitCode)
{
    if (options.action == CommandLine::Action::Help) {
        std::fputs(UsageText().c_str(), stdout);
        exitCode = 0;
        return true;
    }
    if (options.action == CommandLine::Action::Version) {
        std::printf("%s\n", kVersionLine);
        exitCode = 0;
        return true;
    }
    if (options.action == CommandLine::Action::Error && !options.mayBeToolkitOption) {
        exitCode = RefuseOptions(options);
        return true;
    }
    return false;
}

}  // namespace

int RunLumivane(int argc, char** argv, const VideoAreaFactory& videoArea)
{
    int exitCode = 0;
    if (AnswerWithoutWindow(ParseCommandLine(ArgsOf(argc, argv)), exitCode))
        return exitCode;

    QApplication app(argc, argv);
    const CommandLine options = ParseCommandLine(ArgsOf(QCoreApplication::arguments()));
    if (AnswerWithoutWindow(options, exitCode))
        return exitCode;
    if (options.action == CommandLine::Action::Error)
        return RefuseOptions(options);
    if (options.action == CommandLine::Action::ProbeOpenGl)
        return AnswerOpenGlProbe();

    // From here a SIGTERM or SIGINT ends the event loop as closing the window does (once it
    // runs), and the same stop order below follows.
    QuitOnSignals quitOnSignals;
    RouteFfmpegLog(options.verbose ? FfmpegLogLevel::Everything : FfmpegLogLevel::Warning);
    // The window's state; it outlives the UI thread's queue (in `services`), whose tasks use it.
    AppContext context;
    QtServices services;
    services.InstallInto(context);
    MarkThreadResponsive();
    LoadSettings(context);
    // The network panel shows this address when it is created; Connect is pressed below.
    if (!options.connectAddress.empty())
        context.g_netPanel.ipText = options.connectAddress;

    // All of these live until the threads that use them have been joined below.
    CVideoRender renderer;
    CAudio audioPlayer;
    SpeechPlayer speechPlayer(&audioPlayer);
    StreamRecorder recorder;
    StreamMeter streamMeter;
    FrameTapList frameTaps{&streamMeter, &recorder};
    ThreadKeeper connectionThreads;
    JobRunner jobs(UiDispatcher());
    JobRunner recordJobs(UiDispatcher());
    CIPCameraSearch cameraFinder(std::make_shared<PanelDiscoveryObserver>(context));
    if (!options.recordPath.empty()) {
        if (const std::string why = recorder.Start(options.recordPath); !why.empty()) {
            std::fprintf(stderr, "lumivane: %s\n", why.c_str());
            return 1;
        }
    }
    context.g_pRenderer = &renderer;
    context.g_audioPlayer = &audioPlayer;
    context.g_jobRunner = &jobs;
    context.recordRunner = &recordJobs;
    context.g_cameraFinder = &cameraFinder;
    SetCameraServices(context, {&connectionThreads, {&renderer, &speechPlayer, &frameTaps}});
    const VideoAreaFactory videoView =
        videoArea ? videoArea : [&renderer, video = options.video](QWidget* parent) {
            return CreateVideoView(parent, renderer, video,
                                   [] { return ProbeOpenGlInChild(QCoreApplication::applicationFilePath()); });
        };

    // The primary screen's size: the window's layout is made from it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    MainWindow window(context, screen.width(), screen.height(), videoView);
    // The window's creation starts discovery: the adapters, the capture library, one capture
    // thread per adapter. Probes go out only when the operator searches.
    cameraFinder.Start();
    new VideoAreaControls(context, window.videoArea(), renderer, recorder, streamMeter);
    window.tabs()->setCurrentIndex(options.startTab);
    window.show();

    if (options.quitAfterMs >= 0)
        QTimer::singleShot(options.quitAfterMs, &app, &QCoreApplication::quit);
    if (!options.screenshotPath.empty()) {
        const QString path = QString::fromStdString(options.screenshotPath);
        if (options.screenshotAfterFirstPictureMs >= 0)
            SaveScreenshotAfterFirstPicture(window, context, VideoDisplayOf(window.videoArea()), path,
                                            options.screenshotAfterFirstPictureMs);
        else
            SaveScreenshotAfterDelay(window, path, options.screenshotDelayMs);
    }

    if (!options.connectAddress.empty())
        QTimer::singleShot(0, &app, [&context] { ConnectCurrentCamera(context, context.g_netPanel.ipText); });

    exitCode = app.exec();
    // The capture threads post into the UI thread's queue, which goes with `services`.
    cameraFinder.Stop();
    // A running auto-setup switches the camera's lights off while the connection is up.
    StopAutoSetupBeforeExit(context);
    // The connections first: a job waiting for the camera returns once its socket is shut
    // down. Then the jobs, then the connection threads are joined.
    connectionThreads.RequestStopAll();
    jobs.stop();
    // The record's last lines are written, not dropped.
    context.recordRunner = nullptr;
    recordJobs.waitIdle();
    recordJobs.stop();
    context.g_cameraFinder = nullptr;
    connectionThreads.StopAll();
    // No frame comes any more: the recording gets its last frame and its index.
    recorder.Stop();
    SetCurrentSession(context, nullptr);
    SetCameraServices(context, {});
    context.g_jobRunner = nullptr;
    audioPlayer.ClosePlay();
    context.g_audioPlayer = nullptr;
    context.g_pRenderer = nullptr;
    return exitCode;
}

}  // namespace lv
