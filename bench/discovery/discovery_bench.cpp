// Camera discovery on the wire, as root in two network namespaces joined by a veth pair (the
// client's adapter prb1 and a segment's a0); without root or `ip netns` it says so and ends.
//  - Latency: one camera reply at a time, from its send on the segment to its row arriving on
//    the UI thread (here the main thread, draining a dispatcher as the Qt loop would): the real
//    CIPCameraSearch (libpcap capture thread, list, observer), median and p99.
//  - Burst: 200 replies sent back to back; replies per second from the first send to the 200th
//    row on the UI thread, and how many were lost.
// Each figure is set against a reference measured in the same run, alternating with it: a plain
// AF_PACKET socket on the same adapter whose thread wakes in poll, parses the frame and posts it
// to the same dispatcher. The ratios say what libpcap, the list and the observer add.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/dispatcher.h"
#include "base/stop_pipe.h"
#include "base/trace.h"
#include "discovery/camera_search.h"
#include "discovery/frames.h"
#include "discovery_socket.h"
#include "test_network.h"

namespace {

using Clock = std::chrono::steady_clock;
using lv::BlockingDispatcher;

constexpr int kRounds = 10;           // alternating reference and discovery rounds
constexpr int kRepliesPerRound = 200; // each with a MAC of its own: the list takes 254
constexpr int kBurst = 200;
constexpr int kBurstsPerRound = 3;
constexpr auto kRowLimit = std::chrono::seconds(2);   // a reply not handled by then is lost

const lv::MacAddress kPrb1Mac{0x02, 0, 0, 0, 0, 0x01};

lv::MacAddress NthMac(int n) { return {0x00, 0x00, 0x12, 0x35, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}; }
lv::Ipv4Address NthIp(int n) { return {10, 50, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}; }

// What reached the UI thread so far: the main thread's own counters, touched only there.
struct UiSide {
    BlockingDispatcher dispatcher;
    int rows = 0;
    Clock::time_point lastRow;
    void Arrived()
    {
        ++rows;
        lastRow = Clock::now();
    }
    // Forgets rows still on their way from an earlier measurement.
    void Reset()
    {
        dispatcher.drain();
        rows = 0;
    }
    bool WaitForRows(int count)
    {
        return dispatcher.runUntil([&] { return rows >= count; }, Clock::now() + kRowLimit);
    }
};

class PostingObserver : public lv::DiscoveryObserver {
public:
    explicit PostingObserver(UiSide& ui) : m_ui(ui) {}
    void OnCameraFound(const lv::CameraFoundEvent&) override
    {
        m_ui.dispatcher.post([ui = &m_ui] { ui->Arrived(); });
    }
    void OnDiscoveryStarted(lv::DiscoveryStatus) override {}

private:
    UiSide& m_ui;
};

class DiscoveryReceiver {
public:
    DiscoveryReceiver(UiSide& ui, const std::string& ns) : m_search(std::make_shared<PostingObserver>(ui))
    {
        lv::test::InNamespace(ns, [&] { m_status = m_search.Start(); });
    }
    bool ok() const { return m_status == lv::DiscoveryStatus::kRunning; }

private:
    lv::CIPCameraSearch m_search;
    lv::DiscoveryStatus m_status = lv::DiscoveryStatus::kNotStarted;
};

class SocketReceiver {
public:
    SocketReceiver(UiSide& ui, const std::string& ns)
    {
        int ifindex = 0;
        lv::test::InNamespace(ns, [&] { m_sock = camsim::OpenDiscoverySocket("prb1", ifindex); });
        if (m_sock >= 0)
            m_thread = std::thread([this, &ui] { Run(ui); });
    }
    ~SocketReceiver()
    {
        m_stop.Signal();
        if (m_thread.joinable())
            m_thread.join();
        if (m_sock >= 0)
            ::close(m_sock);
    }
    bool ok() const { return m_sock >= 0; }

private:
    void Run(UiSide& ui)
    {
        pollfd fds[2] = {{m_sock, POLLIN, 0}, {m_stop.readFd(), POLLIN, 0}};
        uint8_t frame[2048];
        while (::poll(fds, 2, -1) >= 0 && fds[1].revents == 0) {
            for (;;) {
                const long got = ::recv(m_sock, frame, sizeof frame, MSG_DONTWAIT);
                if (got <= 0)
                    break;
                if (lv::ParseReply({frame, static_cast<size_t>(got)}))
                    ui.dispatcher.post([u = &ui] { u->Arrived(); });
            }
        }
    }

    int m_sock = -1;
    lv::StopPipe m_stop;
    std::thread m_thread;
};

struct Figures {
    std::vector<double> latencyMs;
    std::vector<double> burstRate;   // replies per second, one per burst
    int lost = 0;
};

// Sends the round's replies one at a time, each once the one before has reached the UI thread.
void MeasureLatency(UiSide& ui, int sock, int ifindex, Figures& f)
{
    ui.Reset();
    for (int n = 0; n < kRepliesPerRound; ++n) {
        const auto reply = lv::BuildReply(kPrb1Mac, NthMac(n), NthIp(n));
        const auto sent = Clock::now();
        camsim::SendDiscoveryFrame(sock, ifindex, reply);
        if (!ui.WaitForRows(n + 1)) {
            ++f.lost;
            ui.rows = n + 1;
            continue;
        }
        f.latencyMs.push_back(std::chrono::duration<double, std::milli>(ui.lastRow - sent).count());
    }
}

void MeasureBurst(UiSide& ui, int sock, int ifindex, int firstMac, Figures& f)
{
    ui.Reset();
    const auto start = Clock::now();
    for (int n = 0; n < kBurst; ++n)
        camsim::SendDiscoveryFrame(sock, ifindex, lv::BuildReply(kPrb1Mac, NthMac(firstMac + n), NthIp(firstMac + n)));
    ui.WaitForRows(kBurst);
    f.lost += kBurst - ui.rows;
    if (ui.rows > 0)
        f.burstRate.push_back(ui.rows / std::chrono::duration<double>(ui.lastRow - start).count());
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[at];
}

}  // namespace

int main()
{
    if (const std::string why = lv::test::NamespacesUnavailable(); !why.empty()) {
        std::printf("bench_discovery: skipped, %s\n", why.c_str());
        return 0;
    }
    lv::SetTraceStream(nullptr);
    lv::test::TestNetwork net("lvbd");
    const std::string client = net.addNamespace("cl"), segment = net.addNamespace("sg");
    if (client.empty() || segment.empty() ||
        !net.link(client, "prb1", "02:00:00:00:00:01", segment, "a0", "02:00:00:00:01:01")) {
        std::printf("bench_discovery: the namespaces could not be made\n");
        return 1;
    }
    int sock = -1, ifindex = 0;
    lv::test::InNamespace(segment, [&] { sock = camsim::OpenDiscoverySocket("a0", ifindex); });
    if (sock < 0) {
        std::printf("bench_discovery: no raw socket on the segment\n");
        return 1;
    }

    UiSide ui;
    ui.dispatcher.adoptCurrentThread();
    Figures discovery, reference;
    for (int round = 0; round < kRounds; ++round) {
        for (bool isDiscovery : {round % 2 == 0, round % 2 != 0}) {
            if (isDiscovery) {
                // A fresh search for each measurement: every MAC is new to its list.
                {
                    DiscoveryReceiver receiver(ui, client);
                    if (!receiver.ok()) {
                        std::printf("bench_discovery: discovery did not start in the namespace\n");
                        return 1;
                    }
                    MeasureLatency(ui, sock, ifindex, discovery);
                }
                for (int b = 0; b < kBurstsPerRound; ++b) {
                    DiscoveryReceiver receiver(ui, client);
                    MeasureBurst(ui, sock, ifindex, 1000, discovery);
                }
            } else {
                SocketReceiver receiver(ui, client);
                if (!receiver.ok()) {
                    std::printf("bench_discovery: no reference socket on the client's adapter\n");
                    return 1;
                }
                MeasureLatency(ui, sock, ifindex, reference);
                for (int b = 0; b < kBurstsPerRound; ++b)
                    MeasureBurst(ui, sock, ifindex, 1000, reference);
            }
        }
    }
    ::close(sock);

    const double dMed = Percentile(discovery.latencyMs, 0.5), dP99 = Percentile(discovery.latencyMs, 0.99);
    const double rMed = Percentile(reference.latencyMs, 0.5), rP99 = Percentile(reference.latencyMs, 0.99);
    const double dRate = Percentile(discovery.burstRate, 0.5), rRate = Percentile(reference.burstRate, 0.5);
    std::printf("Discovery, reply on the wire to its row on the UI thread (%zu replies, %d rounds)\n",
                discovery.latencyMs.size(), kRounds / 2);
    std::printf("                      median ms    p99 ms    bursts of %d: replies/s (median)   lost\n", kBurst);
    std::printf("  CIPCameraSearch     %9.3f %9.3f    %12.0f                          %d\n", dMed, dP99, dRate,
                discovery.lost);
    std::printf("  plain socket        %9.3f %9.3f    %12.0f                          %d\n", rMed, rP99, rRate,
                reference.lost);
    std::printf("  ratio               %9.2f %9.2f    %12.2f\n", rMed > 0 ? dMed / rMed : 0, rP99 > 0 ? dP99 / rP99 : 0,
                rRate > 0 ? dRate / rRate : 0);
    std::printf("Goal: p99 below 20 ms (%s); no reply lost (%s)\n", dP99 < 20 ? "met" : "MISSED",
                discovery.lost == 0 ? "met" : "MISSED");
    return 0;
}
