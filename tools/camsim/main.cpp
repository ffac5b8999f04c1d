// lumivane-camsim: a simulated DM355/DM365 network camera for trying and testing the client
// without a real one. It serves the stream port, the control port and, on a named interface,
// raw-Ethernet discovery, and misbehaves on demand.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "camera_state.h"
#include "cli.h"
#include "control_options.h"
#include "control_server.h"
#include "control_service.h"
#include "media_video.h"
#include "stream_options.h"
#include "stream_server.h"

namespace {

// Set by SIGINT/SIGTERM (a lock-free atomic store is safe in a signal handler) and by a server
// that cannot go on; every serving thread polls it at least every 100 ms.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int) { g_stop.store(true); }

void InstallSignalHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A client that leaves mid-send must not end the camera.
    std::signal(SIGPIPE, SIG_IGN);
}

constexpr const char* kAbout =
    "A simulated network camera. It sends the stream a DM365 camera sends (hello, dome\n"
    "preamble, H.264 or MPEG-4 video and G.726 speech) on the stream port, answers the control\n"
    "protocol on the control port and, given an interface, answers discovery probes. The picture\n"
    "gets redder when the IR-cut filter is taken out (1:84 0) and brighter when the lights go on\n"
    "(1:83 0). Defaults: a 1280x720 H.264 box camera with IR-cut and sound on 127.0.0.1,\n"
    "stream port 9001, control port 9000. SIGINT or SIGTERM stops it.\n\n";

}  // namespace

int main(int argc, char** argv)
{
    using namespace camsim;

    Cli cli;
    bool help = false;
    cli.flag("help", "show this text and exit", [&help] { help = true; });
    std::unique_ptr<ControlOptions> controlOptions = RegisterControlOptions(cli);
    StreamOptions streamOptions;
    RegisterStreamOptions(cli, streamOptions);
    if (!cli.parse(argc, argv))
        return 2;
    if (help) {
        std::fputs(kAbout, stdout);
        std::fputs(cli.help("lumivane-camsim").c_str(), stdout);
        return 0;
    }
    streamOptions.bindAddress = BindAddress(*controlOptions);
    streamOptions.logPath = controlOptions->logPath;
    if (std::string problem = ValidateStreamOptions(streamOptions); !problem.empty()) {
        std::fprintf(stderr, "camsim: %s\n", problem.c_str());
        return 2;
    }

    InstallSignalHandlers();
    CameraState state;

    std::string error;
    std::unique_ptr<VideoLibrary> video = VideoLibrary::Build(streamOptions, LookState(state.irCut.load(), state.lightOff.load()), &error, &g_stop);
    if (!video) {
        if (g_stop.load())
            return 0;
        std::fprintf(stderr, "camsim: %s\n", error.c_str());
        return 1;
    }
    StreamServer stream(streamOptions, *video, state);
    if (!stream.Bind(&error)) {
        std::fprintf(stderr, "camsim: %s\n", error.c_str());
        return 1;
    }

    // Any server that cannot serve stops the whole camera.
    std::atomic<int> failure{0};
    auto guarded = [&failure](int rc) {
        if (rc != 0) {
            failure.store(rc);
            g_stop.store(true);
        }
    };
    // The control port as bound (the chosen one when 0 was asked for): written once by the
    // control thread, read by this thread for the ready line.
    std::atomic<int> controlPort{-1};
    std::thread controlThread([&] {
        guarded(ServeControl(*controlOptions, state, g_stop, [&controlPort](uint16_t port) { controlPort = port; }));
    });
    std::thread discoveryThread([&] { guarded(RunDiscoveryResponder(*controlOptions, state, g_stop)); });
    std::thread streamThread([&] { stream.Run(g_stop); });

    // Scripts and tests wait for this line: both ports take clients once it is out.
    while (controlPort.load() < 0 && !g_stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!g_stop.load()) {
        std::printf("camsim: listening stream %s:%u control %s:%d\n", streamOptions.bindAddress.c_str(),
                    static_cast<unsigned>(stream.port()), BindAddress(*controlOptions).c_str(), controlPort.load());
        std::fflush(stdout);
    }

    streamThread.join();
    discoveryThread.join();
    controlThread.join();
    return failure.load();
}
