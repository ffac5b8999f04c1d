// One discovery cell: a client namespace whose adapter prb1 leads to a segment namespace where
// the simulated camera answers on a0. The program's arrangement (the network panel over fake
// controls, g_cameraFinder, the panel observer posting rows to the UI dispatcher) runs on a
// thread of its own that is marked responsive, so a blocking wait on it would be caught, and
// that drains its dispatcher as the window's event loop does.
#include "discovery_cell.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "base/thread_rules.h"
#include "camera_in_namespace.h"
#include "discovery/capture_library.h"
#include "panel_arrangement.h"
#include "test_network.h"

namespace lv::test {

namespace {

// How long the cell waits for what must happen (a probe heard, a row shown); it happens in
// milliseconds on a quiet machine.
constexpr int kLimitMs = 10000;
// How long it then listens for what a faulty answer might still bring.
constexpr int kListenMs = 700;
// Payload bytes per frame when the camera splits its answer: the 28 bytes after the Ethernet
// header go out in four frames, none holding the camera's whole identity.
constexpr int kSplitBytes = 8;

const MacAddress kCameraMac{0x00, 0x00, 0x12, 0x34, 0x56, 0x01};
const Ipv4Address kCameraIp{192, 168, 1, 201};
const MacAddress kClientMac{0x02, 0, 0, 0, 0, 0x01};

camsim::ControlFaults FaultsOf(CameraFault fault)
{
    camsim::ControlFaults faults;
    switch (fault) {
    case CameraFault::kCloseMidReply: faults.closeMidReply = true; break;
    case CameraFault::kSilence: faults.silent = true; break;
    case CameraFault::kGarbage: faults.garbage = true; break;
    case CameraFault::kSplitReplies: faults.splitReplies = kSplitBytes; break;
    case CameraFault::kRefusal: faults.refuse = true; break;
    case CameraFault::kWithheldReply:
    case CameraFault::kRebootMidOperation:
    case CameraFault::kStreamDrops:
    case CameraFault::kZeroHeaders: break;
    }
    return faults;
}

// A folder of its own for the camera's logs, removed with the cell.
class TempFolder {
public:
    TempFolder()
    {
        char name[] = "/tmp/lv-discovery-cell-XXXXXX";
        if (::mkdtemp(name))
            m_path = name;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Probes the camera has logged hearing so far.
size_t ProbesHeard(const std::string& log)
{
    std::ifstream in(log);
    size_t count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.find("\"event\":\"probe\"") != std::string::npos ? 1 : 0;
    return count;
}

// Probes from the client's adapter until the camera logs one: it is listening then, whether or
// not it answers.
bool CameraListens(const std::string& clientNs, const std::string& log)
{
    bool heard = false;
    InNamespace(clientNs, [&] {
        int ifindex = 0;
        const int sock = camsim::OpenDiscoverySocket("prb1", ifindex);
        if (sock < 0)
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
        while (!heard && std::chrono::steady_clock::now() < until) {
            camsim::SendDiscoveryFrame(sock, ifindex, BuildProbe(kClientMac, {0, 0, 0, 0}));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            heard = ProbesHeard(log) > 0;
        }
        ::close(sock);
    });
    return heard;
}

using Rows = std::vector<std::vector<std::string>>;

Rows ShownRows(PanelArrangement& program) { return program.view.at(netctl::kCameraList).rows; }

std::string Outcome(const Rows& rows)
{
    std::string text = "found " + std::to_string(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        text += i == 0 ? ": " : ", ";
        for (size_t k = 0; k < rows[i].size(); ++k)
            text += (k == 0 ? "" : " ") + rows[i][k];
    }
    return text;
}

bool OnlyTheCamera(const Rows& rows)
{
    return rows.size() == 1 && rows[0] == std::vector<std::string>{IpText(kCameraIp), MacText(kCameraMac)};
}

// Runs the UI thread's queue until `done` or the limit; true when `done` came.
template <typename Done>
bool DrainUntil(PanelArrangement& program, int limitMs, Done done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        program.ui.drain();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

struct Search {
    bool heard = false;   // the camera logged the search's probe
    bool live = false;    // a task posted while the search ran was run before it ended
    Rows rows;
};

// "Search camera ip" pressed, then the UI thread's queue run until the camera has heard the
// probe, until the camera's row shows when `wantRow`, and kListenMs more for what must not
// come. A task posted from another thread meanwhile must run.
Search PressSearch(PanelArrangement& program, const std::string& log, bool wantRow)
{
    Search search;
    const size_t before = ProbesHeard(log);
    auto ran = std::make_shared<std::atomic<bool>>(false);
    program.panel.OnCommand(netctl::kSearchCameras);
    std::thread poster([&program, ran] { program.ui.post([ran] { *ran = true; }); });
    search.heard = DrainUntil(program, kLimitMs, [&] { return ProbesHeard(log) > before; });
    if (search.heard && wantRow)
        DrainUntil(program, kLimitMs, [&] { return !ShownRows(program).empty(); });
    if (search.heard)
        DrainUntil(program, kListenMs, [] { return false; });
    poster.join();
    program.ui.drain();
    search.live = ran->load();
    search.rows = ShownRows(program);
    return search;
}

CellResult RunOnWindowThread(CameraFault fault)
{
    CellResult result;
    MarkThreadResponsive();
    TempFolder logs;
    TestNetwork net("lvdf");
    const std::string client = net.addNamespace("cl"), segment = net.addNamespace("sg");
    if (client.empty() || segment.empty() ||
        !net.link(client, "prb1", "02:00:00:00:00:01", segment, "a0", "02:00:00:00:01:01")) {
        result.outcome = "not run: the segment could not be made";
        return result;
    }
    PanelArrangement program;
    const std::string faultyLog = logs.file("faulty.jsonl");
    {
        CameraInNamespace camera(segment, "a0", kCameraMac, kCameraIp, faultyLog, 1, FaultsOf(fault));
        if (!CameraListens(client, faultyLog)) {
            result.outcome = "not run: the simulated camera does not listen";
            return result;
        }
        DiscoveryStatus status = DiscoveryStatus::kNotStarted;
        InNamespace(client, [&] { status = program.search.Start(); });
        if (status != DiscoveryStatus::kRunning) {
            result.outcome = std::string("not run: ") + DiscoveryStatusText(status);
            return result;
        }
        // A faulty answer is given kListenMs to do harm; a whole one shows its row long before.
        const Search search = PressSearch(program, faultyLog, false);
        result.ended = search.heard;
        result.windowLive = search.live;
        result.outcome = search.heard ? Outcome(search.rows) : "no probe reached the camera";
        result.succeeded = search.heard && OnlyTheCamera(search.rows);
    }
    const std::string healthyLog = logs.file("healthy.jsonl");
    CameraInNamespace healthy(segment, "a0", kCameraMac, kCameraIp, healthyLog);
    if (CameraListens(client, healthyLog)) {
        const Search next = PressSearch(program, healthyLog, true);
        result.nextWorks = next.heard && OnlyTheCamera(next.rows);
    }
    return result;
}

}  // namespace

std::string DiscoveryCellsUnavailable()
{
    if (std::string why = NamespacesUnavailable(); !why.empty())
        return why;
    if (!LoadCaptureLibrary())
        return "libpcap cannot be loaded";
    return {};
}

CellResult RunDiscoveryCell(CameraFault fault)
{
    if (fault == CameraFault::kWithheldReply || fault == CameraFault::kRebootMidOperation) {
        CellResult result;
        result.applies = false;
        result.outcome = "n/a: a probe is one frame and the camera keeps no state between probes";
        return result;
    }
    if (fault == CameraFault::kStreamDrops || fault == CameraFault::kZeroHeaders) {
        CellResult result;
        result.applies = false;
        result.outcome = "n/a: discovery uses neither the stream nor the control port";
        return result;
    }
    if (std::string why = DiscoveryCellsUnavailable(); !why.empty()) {
        CellResult result;
        result.outcome = "not run: " + why;
        return result;
    }
    // The window's thread: marked responsive for its whole life, which ends with the cell.
    CellResult result;
    std::thread window([&] { result = RunOnWindowThread(fault); });
    window.join();
    return result;
}

}  // namespace lv::test
