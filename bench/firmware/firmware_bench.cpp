// bench_firmware [MiB]: sends a firmware image file (16 MiB unless told) with the window's Manual
// upgrade job, CIPCameraControl::Upgrade on g_jobRunner's kind of runner, to a loopback receiver
// that checks sequence numbers, chunk sizes and checksums as the camera does. Prints:
//   - the transfer's time, from the job's start to the receiver's check of the last closing
//     message, against its floor of one 1 ms pause per data message (the ratio; goal <= 1.15),
//     and against the same number of bare 1 ms pauses timed on this machine in the same run
//     (what sleeping alone costs here, scheduler delays included);
//   - the longest gap between the ticks of a 5 ms timer of the Qt event loop while the job runs
//     and moves a progress bar (goal: never above 50 ms), next to the same loop's longest gap
//     while idle for as long, measured in the same run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "base/bytes.h"
#include "base/job_runner.h"
#include "control/camera_control.h"
#include "control/firmware_file.h"
#include "control_framing.h"
#include "device/camera_session.h"
#include "firmware_receiver.h"
#include "ui/qt_services.h"

namespace {

using Clock = std::chrono::steady_clock;

// The camera's side: takes one connection and checks both images.
class Receiver {
public:
    Receiver()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 1);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~Receiver()
    {
        m_thread.join();
        ::close(m_listen);
    }
    uint16_t port() const { return m_port; }
    int imagesOk() const { return m_ok; }
    Clock::time_point lastImageAt() const { return m_lastAt; }

private:
    void Serve()
    {
        const int sock = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        camsim::ControlFramer framer;
        camsim::FirmwareReceiver first(1, 43), second(1, 45);
        std::vector<uint8_t> buf(65536);
        std::vector<camsim::ReceivedMessage> messages;
        for (;;) {
            const long n = ::recv(sock, buf.data(), buf.size(), 0);
            if (n <= 0)
                break;
            messages.clear();
            framer.feed({buf.data(), static_cast<size_t>(n)}, messages);
            for (const auto& m : messages) {
                auto& r = m.header.cmd == 43 ? first : second;
                if (auto out = r.take(m.header, m.payload)) {
                    m_lastAt = Clock::now();
                    if (out->ok)
                        ++m_ok;
                    else
                        std::fprintf(stderr, "image %s refused: %s\n", out->image().c_str(), out->error.c_str());
                }
            }
        }
        ::close(sock);
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<int> m_ok{0};
    std::atomic<Clock::time_point> m_lastAt{};
};

std::string WriteFirmware(uint64_t total)
{
    const uint32_t size1 = static_cast<uint32_t>(total * 3 / 4);
    const uint32_t size2 = static_cast<uint32_t>(total - 8 - size1);
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumivane-bench-" + std::to_string(::getpid()) + ".wiu";
    std::ofstream out(path, std::ios::binary);
    uint8_t sizes[8];
    lv::PutU32(sizes, size1);
    lv::PutU32(sizes + 4, size2);
    out.write(reinterpret_cast<const char*>(sizes), 8);
    std::mt19937 random(1);
    std::vector<char> block(1 << 20);
    for (uint64_t left = size1 + uint64_t{size2}; left > 0;) {
        for (char& c : block)
            c = static_cast<char>(random());
        const auto n = static_cast<std::streamsize>(std::min<uint64_t>(left, block.size()));
        out.write(block.data(), n);
        left -= static_cast<uint64_t>(n);
    }
    return path;
}

// The longest gap between ticks of a 5 ms timer while `running` holds, in milliseconds.
class TickWatch {
public:
    explicit TickWatch(QObject* parent) : m_timer(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0) {
                m_longestNs = std::max(m_longestNs, now - m_last);
                if (now - m_last > 50'000'000)
                    ++m_over50;
            }
            m_last = now;
        });
    }
    int over50() const { return m_over50; }
    void Start()
    {
        m_over50 = 0;
        m_longestNs = 0;
        m_last = -1;
        m_clock.start();
        m_timer.start();
    }
    double StopMs()
    {
        m_timer.stop();
        return static_cast<double>(m_longestNs) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_longestNs = 0;
    int m_over50 = 0;
};

// The same number of 1 ms pauses as the transfer makes, each from the end of the last, with the
// transfer's timer slack, on a thread of their own: the machine's own cost of the pacing.
double PausesOnlySeconds(uint64_t count)
{
    double seconds = 0;
    std::thread([&] {
        ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
        const auto start = Clock::now();
        for (uint64_t i = 0; i < count; ++i)
            std::this_thread::sleep_until(Clock::now() + std::chrono::milliseconds(1));
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }).join();
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 16;
    QApplication app(argc, argv);
    lv::QtServices services;
    QProgressBar bar;
    bar.setRange(0, 100);
    bar.show();

    const uint64_t total = (mib ? mib : 16) * 1024 * 1024;
    const std::string path = WriteFirmware(total);
    const uint64_t chunks = lv::FirmwareChunkCount(total * 3 / 4) + lv::FirmwareChunkCount(total - 8 - total * 3 / 4);
    const double floorS = static_cast<double>(chunks) * 1e-3;
    const double pausesS = PausesOnlySeconds(chunks);

    Receiver receiver;
    auto session = lv::CameraSession::Create({"127.0.0.1", 9, receiver.port(), 0}, nullptr);
    const std::shared_ptr<lv::CIPCameraControl> control = session->control();
    if (control->OpenSocket() != 0) {
        std::fprintf(stderr, "bench_firmware: cannot connect to the receiver\n");
        return 1;
    }

    lv::JobRunner jobs(lv::UiDispatcher());
    TickWatch ticks(&app);

    // The idle loop first, for as long as the transfer's floor: what the machine itself does.
    ticks.Start();
    QTimer::singleShot(static_cast<int>(floorS * 1000), &app, &QCoreApplication::quit);
    app.exec();
    const double idleGapMs = ticks.StopMs();
    const int idleOver = ticks.over50();

    Clock::time_point started{};
    Clock::time_point returned{};
    bool ok = false;
    ticks.Start();
    QTimer::singleShot(0, &app, [&] {
        started = Clock::now();
        jobs.run<lv::UpgradeResult>(
            [control, path](lv::JobContext& job) {
                lv::TransferHooks hooks;
                hooks.keepGoing = [&job] { return !job.stopRequested(); };
                hooks.progress = [&job](int percent) { job.progress(percent); };
                return control->Upgrade(path, hooks);
            },
            [&](lv::UpgradeResult result) {
                returned = Clock::now();
                ok = result.ok();
                QCoreApplication::quit();
            },
            [&bar](int percent, const std::string&) { bar.setValue(percent); });
    });
    app.exec();
    const double busyGapMs = ticks.StopMs();
    const int busyOver = ticks.over50();
    jobs.stop();
    control->ShutdownSocket();
    std::remove(path.c_str());

    const double transferS = std::chrono::duration<double>(receiver.lastImageAt() - started).count();
    const double wholeS = std::chrono::duration<double>(returned - started).count();
    std::printf("firmware file                     %llu MiB, %llu data messages\n",
                static_cast<unsigned long long>(total >> 20), static_cast<unsigned long long>(chunks));
    std::printf("images accepted by the receiver   %d of 2%s\n", receiver.imagesOk(), ok ? "" : " (job failed)");
    std::printf("floor (1 ms per data message)     %.3f s\n", floorS);
    std::printf("the pauses alone, on this machine %.3f s   ratio %.3f to the floor\n", pausesS, pausesS / floorS);
    std::printf("transfer, job start to last check %.3f s   ratio %.3f to the floor (goal <= 1.15), %.3f to the pauses\n",
                transferS, transferS / floorS, transferS / pausesS);
    std::printf("job, with the 400 ms settle       %.3f s\n", wholeS);
    std::printf("event loop, longest tick gap      %.1f ms during the transfer, %.1f ms idle (goal <= 50 ms)\n",
                busyGapMs, idleGapMs);
    std::printf("event loop, gaps over 50 ms       %d during the transfer, %d idle\n", busyOver, idleOver);
    return ok && receiver.imagesOk() == 2 ? 0 : 1;
}
