// A long run of the client's core against the simulated camera: 1080p video through a
// CameraSession that is disconnected and connected again every few seconds, while the camera
// goes through its faults (a fresh camera per fault, one after another, round and round).
// Once a second it samples its own resident memory, open descriptors and threads; at the end
// it prints the first, last and highest of each and whether they stayed flat.
//
//   bench_soak --camsim PATH [--seconds N] [--reconnect-seconds N] [--fault-seconds N]
//              [--bind ADDRESS] [--size WxH]
//
// Exit status 0 when flat, 1 when something grew or no picture arrived, 2 for a usage error
// or a camera that did not start.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "base/thread_keeper.h"
#include "base/trace.h"
#include "camsim_process.h"
#include "device/camera_session.h"
#include "process_meter.h"
#include "video/video_sink.h"

namespace {

using Clock = std::chrono::steady_clock;

// The camera's faults, taken in turn; each camera streams at the run's picture size.
const std::vector<std::vector<std::string>> kFaults = {
    {},
    {"--fault-close-mid-frame=60"},
    {"--fault-corrupt-video=7"},
    {"--fault-garbage-after=40"},
    {"--fault-stream-split=1400@100"},
    {"--fault-silence=2@1"},
    {"--fault-oversize-after=30"},
    {"--fault-control-garbage"},
    {"--fault-control-close-mid-reply"},
    {"--fault-control-silent"},
    {"--fault-split-replies=3"},
};

class CountingSink : public lv::VideoSink {
public:
    bool CreateSurfaces(int, int) override { return true; }
    void DrawFrame(lv::VideoPicture) override { m_pictures.fetch_add(1); }
    void ReleaseSurfaces() override {}
    uint64_t pictures() const { return m_pictures.load(); }

private:
    std::atomic<uint64_t> m_pictures{0};
};

struct Options {
    std::string camsim;
    std::string bind = "127.0.0.1";
    std::string size = "1920x1080";
    int seconds = 120;
    int reconnectSeconds = 3;
    int faultSeconds = 20;
};

bool Parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        auto number = [&](int& into) {
            into = std::atoi(argv[++i]);
            return into > 0;
        };
        if (arg == "--camsim" && hasValue)
            o.camsim = argv[++i];
        else if (arg == "--bind" && hasValue)
            o.bind = argv[++i];
        else if (arg == "--size" && hasValue)
            o.size = argv[++i];
        else if (arg == "--seconds" && hasValue) {
            if (!number(o.seconds))
                return false;
        } else if (arg == "--reconnect-seconds" && hasValue) {
            if (!number(o.reconnectSeconds))
                return false;
        } else if (arg == "--fault-seconds" && hasValue) {
            if (!number(o.faultSeconds))
                return false;
        } else
            return false;
    }
    return !o.camsim.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s --camsim PATH [--seconds N] [--reconnect-seconds N] [--fault-seconds N] [--bind ADDRESS] "
                     "[--size WxH]\n",
                     argv[0]);
        return 2;
    }
    // A line per reconnect and per scrambled frame for an hour says nothing here.
    lv::SetTraceStream(nullptr);
    av_log_set_level(AV_LOG_QUIET);

    CountingSink sink;
    lv::ThreadKeeper keeper;
    std::vector<lv::soak::ProcessSample> samples;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(o.seconds);
    auto nextSample = start;
    int sessions = 0, cameras = 0;

    // A short run still meets every fault once: it goes on past its time until each fault set had
    // its camera, and each camera keeps its full time.
    for (size_t fault = 0; Clock::now() < end || cameras < static_cast<int>(kFaults.size());
         fault = (fault + 1) % kFaults.size()) {
        std::vector<std::string> options = {"--size=" + o.size};
        options.insert(options.end(), kFaults[fault].begin(), kFaults[fault].end());
        lv::test::CamsimProcess camera(o.camsim, o.bind, options);
        if (!camera.ready()) {
            std::fprintf(stderr, "the simulated camera did not start\n");
            return 2;
        }
        ++cameras;
        const auto faultEnd = Clock::now() + std::chrono::seconds(o.faultSeconds);
        while (Clock::now() < faultEnd) {
            auto session = lv::CameraSession::Create({o.bind, camera.streamPort(), camera.controlPort(), 0}, nullptr,
                                                     {&sink, nullptr, nullptr});
            if (!session->Start(keeper)) {
                std::fprintf(stderr, "a session did not start\n");
                return 2;
            }
            ++sessions;
            const auto sessionEnd = std::min(faultEnd, Clock::now() + std::chrono::seconds(o.reconnectSeconds));
            while (Clock::now() < sessionEnd) {
                if (Clock::now() >= nextSample) {
                    samples.push_back(lv::soak::SampleSelf());
                    nextSample += std::chrono::seconds(1);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            session->Stop();
            keeper.StopAll();
        }
    }

    // The first camera's first minute (at most a fifth of the run) settles the decoder's and
    // the allocator's pools.
    const size_t warmup = std::min<size_t>(60, samples.size() / 5);
    const lv::soak::SoakReport report = lv::soak::Judge(samples, warmup);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("soak: %.0f s at %s, %d sessions (a reconnect every %d s), %d cameras through %zu fault sets, %llu pictures\n",
                seconds, o.size.c_str(), sessions, o.reconnectSeconds, cameras, kFaults.size(),
                static_cast<unsigned long long>(sink.pictures()));
    std::fputs(lv::soak::Describe(report).c_str(), stdout);
    std::fflush(stdout);
    if (sink.pictures() == 0) {
        std::printf("no picture arrived\n");
        return 1;
    }
    return report.flat ? 0 : 1;
}
