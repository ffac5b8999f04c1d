#include "client_runner.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "device/camera_session.h"

namespace lv::bench {

namespace {
constexpr int kPollMs = 100;
constexpr int kSlackMs = 20000;   // beyond the stream's own length, before a run is given up

std::optional<clockid_t> ThisThreadCpuClock()
{
    clockid_t clock{};
    if (pthread_getcpuclockid(pthread_self(), &clock) != 0)
        return std::nullopt;
    return clock;
}
}  // namespace

uint16_t RefusingPort(const std::string& ip)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
    uint16_t port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        socklen_t len = sizeof addr;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ::close(s);
    return port;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank: the smallest value with at least a share p of the values at or below it.
    const auto rank = static_cast<size_t>(std::max(1.0, std::ceil(p * static_cast<double>(values.size()))));
    return values[std::min(rank, values.size()) - 1];
}

ClientRunner::ClientRunner(std::string ip, int firstMeasured, LoopbackCamera& camera)
    : m_ip(std::move(ip)),
      m_firstMeasured(firstMeasured),
      m_camera(camera),
      m_clock(m_renderer, ThisThreadCpuClock()),
      m_controlPort(RefusingPort(m_ip))
{
    m_renderer.Init(&m_clock);
}

ClientRunner::~ClientRunner()
{
    m_threads.StopAll();
    m_renderer.Detach(&m_clock);
}

ClientRun ClientRunner::Run(size_t index, bool paced)
{
    ClientRun run;
    const int frames = m_camera.frames(index);
    const int first = m_firstMeasured;
    if (frames <= first)
        return run;
    m_clock.arm(frames, first);
    if (!m_camera.serve(index, paced))
        return run;
    // The udp port 0 takes any free port: the client only holds it.
    auto session = CameraSession::Create({m_ip, m_camera.streamPort(), m_controlPort, 0}, nullptr, {&m_renderer, nullptr});
    if (!session->Start(m_threads)) {
        m_camera.finished(kSlackMs);
        return run;
    }

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(frames * 1000 / kFramesPerSecond + kSlackMs);
    while (m_clock.pictures() < frames && std::chrono::steady_clock::now() < deadline) {
        run.rssMiB = std::max(run.rssMiB, StatusMiB("VmRSS"));
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    run.hwmMiB = StatusMiB("VmHWM");
    session->Stop();
    // Joins the connection threads, which have been told to end: once it returns, the stream
    // object and its decoder are gone, and the memory reading below sees what they leave.
    m_threads.StopAll();
    session.reset();
    m_renderer.ReleaseSurfaces();
    // glibc keeps freed memory of the stream thread's arena mapped; trimmed, the figure shows
    // what is still in use.
    malloc_trim(0);
    run.rssAfterMiB = StatusMiB("VmRSS");
    run.sent = m_camera.finished(kSlackMs);
    run.pictures = m_clock.pictures();
    if (run.pictures < frames || run.sent != frames)
        return run;

    run.measured = frames - first;
    const CpuTimes cpu = m_clock.cpuAfter() - m_clock.cpuBefore();
    run.processPerFrame = {cpu.user / run.measured, cpu.sys / run.measured};
    run.benchThreadPerFrame = m_clock.benchThreadSeconds() / run.measured;
    run.streamThreadPerFrame = m_clock.streamThreadSeconds() / run.measured;
    std::vector<double> latencies;
    for (int i = first; i < frames; ++i)
        latencies.push_back(static_cast<double>(m_clock.readyAtNs(i) - m_camera.sentAtNs(i)) * 1e-6);
    run.latencyMedian = Percentile(latencies, 0.5);
    run.latencyP99 = Percentile(latencies, 0.99);
    run.latencyMax = Percentile(latencies, 1.0);
    const double span = static_cast<double>(m_clock.readyAtNs(frames - 1) - m_clock.readyAtNs(first - 1)) * 1e-9;
    run.fps = span > 0 ? run.measured / span : 0;
    run.decoded = m_clock.lastPictureDecoded();
    run.ok = run.decoded;
    return run;
}

}  // namespace lv::bench
