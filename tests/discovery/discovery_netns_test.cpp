// Discovery end to end, as root in network namespaces made for each test: the probe on the
// wire, simulated cameras found on two adapters, a burst of replies, "Search camera ip" pressed
// while replies pour in, a start without capture permission, lumivane-cli discover, and the
// program ending with discovery running. Skipped without root or `ip netns`.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/if_packet.h>
#include <sys/syscall.h>

#include <nlohmann/json.hpp>

#include <map>
#include <sstream>

#include "discovery/camera_search.h"
#include "discovery_test_support.h"
#include "panel_arrangement.h"
#include "privileged_tests.h"
#include "run_process.h"
#include "temp_config.h"
#include "test_context.h"
#include "two_segments.h"

namespace lv {
namespace {

using test::kCameraA;
using test::kCameraB;
using test::kCameraS;
using RowSet = std::set<std::pair<std::string, std::string>>;

// Skips the test through the privileged-test macro, fed with whether namespaces are unavailable.
#define SKIP_WITHOUT_NAMESPACES() LV_SKIP_UNLESS_PRIVILEGED(test::NamespacesUnavailable())

// How long a test waits for what must happen; it happens in milliseconds.
constexpr int kLimitMs = 20000;
// How long it then waits for what must not happen (a second row for one camera).
constexpr int kSettleMs = 500;

// Starts discovery from inside the client namespace: the capture threads stay there.
DiscoveryStatus StartIn(const std::string& ns, CIPCameraSearch& search)
{
    // The status starts as kNotStarted, so if the lambda never runs in the namespace, the caller's
    // check for kRunning fails instead of reading an unset value.
    DiscoveryStatus status = DiscoveryStatus::kNotStarted;
    EXPECT_TRUE(test::InNamespace(ns, [&] { status = search.Start(); }));
    return status;
}

// A set of (address, MAC) pairs drops order and row numbers and collapses duplicates, so the tests
// pair it with a row count to catch a camera listed twice.
RowSet RowsOf(const std::vector<CameraFoundEvent>& rows)
{
    RowSet set;
    for (const auto& r : rows)
        set.insert({r.ip, r.mac});
    return set;
}

// A client namespace whose adapter prb1 (02-00-00-00-00-01) leads to a segment's a0.
struct OneSegment {
    // linked stays false if either namespace could not be made, and every test asserts it before
    // going on.
    explicit OneSegment(const std::string& prefix) : net(prefix)
    {
        client = net.addNamespace("cl");
        segment = net.addNamespace("sg");
        linked = !client.empty() && !segment.empty() &&
                 net.link(client, "prb1", "02:00:00:00:00:01", segment, "a0", "02:00:00:00:01:01");
    }
    // A responder on a0 answering each probe as `answers` cameras (NthMac(0), NthMac(1), ...);
    // true once it answers.
    bool AddCrowd(int answers)
    {
        // The responder sits in the segment namespace on a0, starting from the identity NthMac(0)
        // at NthIp(0).
        crowd = std::make_unique<test::CameraInNamespace>(segment, "a0", test::NthMac(0), test::NthIp(0), "", answers);
        // Waits for the responder to answer a probe sent from prb1 before the test starts its own
        // search, so the search's probes meet a responder that is already running.
        return test::AllAnswer(client, "prb1", test::kPrb1Mac, {test::NthMac(0)});
    }
    // net is declared before crowd, so it is destroyed after it: members go in reverse order, and
    // the responder stops while its namespace still exists.
    test::TestNetwork net;
    std::string client, segment;
    bool linked = false;
    std::unique_ptr<test::CameraInNamespace> crowd;   // stopped before the namespaces go
};

TEST(DiscoveryNetns, OneAdapterMachineProbesWithItsMacAndFirstAddress)
{
    SKIP_WITHOUT_NAMESPACES();
    OneSegment bench("lvd1");
    ASSERT_TRUE(bench.linked);
    ASSERT_TRUE(bench.net.addAddress(bench.client, "prb1", "10.30.0.7/24"));
    ASSERT_TRUE(bench.net.addAddress(bench.client, "prb1", "10.31.0.8/24"));
    int sock = -1, ifindex = 0;
    // A raw discovery socket on a0, the far end of prb1's link, receives what the search sends.
    ASSERT_TRUE(test::InNamespace(bench.segment, [&] { sock = camsim::OpenDiscoverySocket("a0", ifindex); }));
    ASSERT_GE(sock, 0);

    auto observer = std::make_shared<test::RecordingObserver>();
    CIPCameraSearch search(observer);
    ASSERT_EQ(StartIn(bench.client, search), DiscoveryStatus::kRunning);
    // Only prb1 is opened, and the observer hears of the start exactly once.
    EXPECT_EQ(search.OpenAdapterNames(), std::vector<std::string>{"prb1"});
    EXPECT_EQ(observer->started(), std::vector<DiscoveryStatus>{DiscoveryStatus::kRunning});
    search.SendProbes();

    std::vector<uint8_t> frame(2048);
    long got = -1;
    pollfd pfd{sock, POLLIN, 0};
    // Exactly one descriptor must be ready within the limit; a timeout returns 0 and fails here.
    ASSERT_EQ(::poll(&pfd, 1, kLimitMs), 1);
    got = ::recv(sock, frame.data(), frame.size(), 0);
    ::close(sock);
    ASSERT_GT(got, 0);
    // The frame is trimmed to the received length, so the comparison below also checks its length.
    frame.resize(static_cast<size_t>(got));
    // 42 bytes, no padding: broadcast, from the adapter's MAC, 09 09, hardware 6 / protocol 4,
    // operation 1 least significant byte first, no sender MAC, the adapter's first address.
    EXPECT_EQ(frame, test::HexBytes("ff ff ff ff ff ff  02 00 00 00 00 01  09 09  00 00 00 00 06 04  01 00"
                                    "  00 00 00 00 00 00  0a 1e 00 07  ff ff ff ff ff ff  c0 a8 01 00"));
    search.Stop();
}

TEST(DiscoveryNetns, FindsCamerasOnTwoAdaptersWhateverTheirSubnetOneRowEach)
{
    SKIP_WITHOUT_NAMESPACES();
    // Two segments with cameras A, B and S, where S is reachable from both prb1 and prb2.
    test::TwoSegments bench;
    ASSERT_EQ(bench.Build(), "");
    auto observer = std::make_shared<test::RecordingObserver>();
    CIPCameraSearch search(observer);
    ASSERT_EQ(StartIn(bench.client, search), DiscoveryStatus::kRunning);
    EXPECT_EQ(search.OpenAdapterNames(), (std::vector<std::string>{"prb1", "prb2"}));
    search.SendProbes();
    ASSERT_TRUE(observer->waitForRows(3, kLimitMs));
    // Camera S answers on both adapters; its second reply must not make a row.
    EXPECT_FALSE(observer->waitForRows(4, kSettleMs));

    const auto rows = observer->rows();
    EXPECT_EQ(RowsOf(rows), test::ExpectedRows());
    std::map<std::string, std::string> adapterOf;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows are numbered 0, 1, 2 in the order they were reported.
        EXPECT_EQ(rows[i].row, static_cast<int>(i));
        adapterOf[rows[i].mac] = rows[i].adapter;
    }
    EXPECT_EQ(adapterOf[MacText(kCameraA.mac)], "prb1");
    EXPECT_EQ(adapterOf[MacText(kCameraB.mac)], "prb2");
    // Whichever of S's two replies arrives first makes its row, so either adapter is accepted.
    EXPECT_TRUE(adapterOf[MacText(kCameraS.mac)] == "prb1" || adapterOf[MacText(kCameraS.mac)] == "prb2");
    search.Stop();
}

// A responder answering as 200 cameras at once: every one is listed.
TEST(DiscoveryNetns, BurstOfTwoHundredRepliesAllListed)
{
    SKIP_WITHOUT_NAMESPACES();
    OneSegment bench("lvdb");
    ASSERT_TRUE(bench.linked);
    ASSERT_TRUE(bench.AddCrowd(200));

    auto observer = std::make_shared<test::RecordingObserver>();
    CIPCameraSearch search(observer);
    ASSERT_EQ(StartIn(bench.client, search), DiscoveryStatus::kRunning);
    search.SendProbes();
    // On failure, prints how many of the 200 rows arrived.
    ASSERT_TRUE(observer->waitForRows(200, kLimitMs)) << observer->rows().size() << " of 200";
    EXPECT_FALSE(observer->waitForRows(201, kSettleMs));
    RowSet expected;
    // For n below 256, NthIp(n) is 10.1.0.n and NthMac(n) ends in 00 and n, so the 200 identities
    // are distinct.
    for (int n = 0; n < 200; ++n)
        expected.insert({IpText(test::NthIp(n)), MacText(test::NthMac(n))});
    EXPECT_EQ(RowsOf(observer->rows()), expected);
    search.Stop();
}

// The program's arrangement over fake controls, with real capture threads: "Search camera ip"
// pressed again and again while bursts of replies come in. Once quiet, the panel shows the
// list row for row.
TEST(DiscoveryNetns, SearchPressedWhileRepliesPourInLeavesPanelAndListAlike)
{
    SKIP_WITHOUT_NAMESPACES();
    OneSegment bench("lvdp");
    ASSERT_TRUE(bench.linked);
    ASSERT_TRUE(bench.AddCrowd(100));

    test::PanelArrangement program;
    ASSERT_EQ(StartIn(bench.client, program.search), DiscoveryStatus::kRunning);
    // Thirty presses, each followed by draining the UI queue for round % 5 ms. At 0 ms the inner
    // loop body never runs, so some presses follow each other with no drain between them.
    for (int round = 0; round < 30; ++round) {
        program.panel.OnCommand(netctl::kSearchCameras);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(round % 5);
        while (std::chrono::steady_clock::now() < until)
            program.ui.drain();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    // Drains until the view shows 100 rows or the limit passes; a shortfall shows up in the size
    // checks below.
    while (program.view.rowCount(netctl::kCameraList) < 100 && std::chrono::steady_clock::now() < until)
        program.ui.drain();
    // The search is stopped before the last drain, so the capture threads post nothing more and
    // the drain delivers whatever was still queued.
    program.search.Stop();
    program.ui.drain();

    const auto cameras = program.search.Cameras();
    const auto& shown = program.view.at(netctl::kCameraList).rows;
    EXPECT_EQ(cameras.size(), 100u);
    ASSERT_EQ(shown.size(), cameras.size());
    // The view must match the search's list row for row, in address and MAC text.
    for (size_t i = 0; i < cameras.size(); ++i)
        EXPECT_EQ(shown[i], (std::vector<std::string>{IpText(cameras[i].ip), MacText(cameras[i].mac)})) << i;
}

// Takes raw capture away from the calling thread, as an ordinary user has none.
bool DropCaptureCapabilities()
{
    // Version 3 of the capability header uses two 32-bit data words; pid 0 names the calling
    // thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int cap : {CAP_NET_RAW, CAP_NET_ADMIN})
        data[cap / 32].effective &= ~(1u << (cap % 32));
    // Only the effective set is cleared; the permitted set is written back unchanged.
    return ::syscall(SYS_capset, &header, data) == 0;
}

TEST(DiscoveryNetns, WithoutCapturePermissionTheListSaysSoOnce)
{
    SKIP_WITHOUT_NAMESPACES();
    OneSegment bench("lvdn");
    ASSERT_TRUE(bench.linked);
    test::PanelArrangement program;
    EXPECT_EQ(program.view.text(netctl::kCameraList), "");

    // Recording starts before Start, so the notice that Start writes is captured.
    test::TraceCapture trace;
    DiscoveryStatus status = DiscoveryStatus::kNotStarted;
    bool dropped = false;
    ASSERT_TRUE(test::InNamespace(bench.client, [&] {
        dropped = DropCaptureCapabilities();
        // Start runs only when the capabilities were dropped. Otherwise status stays kNotStarted,
        // and the assertion on dropped fails first.
        if (dropped)
            status = program.search.Start();
    }));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(status, DiscoveryStatus::kNeedsPermission);
    const std::string lines = trace.text();
    const std::string notice = "Camera search needs capture permission";
    const size_t at = lines.find(notice);
    EXPECT_NE(at, std::string::npos) << lines;
    // Searching again from one past the first match must find nothing, so the notice is written
    // only once.
    EXPECT_EQ(lines.find(notice, at + 1), std::string::npos) << "said once: " << lines;

    program.ui.drain();
    EXPECT_EQ(program.view.text(netctl::kCameraList), kCapturePermissionText);
    program.panel.OnCommand(netctl::kSearchCameras);   // sends nothing, keeps the text
    program.ui.drain();
    EXPECT_EQ(program.view.text(netctl::kCameraList), kCapturePermissionText);
    program.panel.OnDestroy();
    test::FakeSurface again;
    // A new panel on a fresh surface shows the same text, so the text does not live only in the
    // destroyed panel.
    NetworkPanel recreated;
    recreated.OnCreate(again, TestContext());
    EXPECT_EQ(again.text(netctl::kCameraList), kCapturePermissionText);
    recreated.OnDestroy();
}

#ifdef LV_CLI_PATH
// Splits on newlines; a final newline does not add an empty last line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(DiscoveryNetns, CliDiscoverPrintsEachCameraWithTheAdapterThatHeardIt)
{
    SKIP_WITHOUT_NAMESPACES();
    test::TwoSegments bench;
    ASSERT_EQ(bench.Build(), "");
    const std::string ip = test::IpTool();

    // ip netns exec runs the CLI inside the client namespace with a 1.5 s wait, under a 60 s
    // limit.
    const test::ProcessRun json =
        test::RunProcess(ip, {"netns", "exec", bench.client, LV_CLI_PATH, "discover", "--wait", "1.5", "--json"}, 60000);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    RowSet rows;
    std::map<std::string, std::string> adapterOf;
    for (const std::string& line : Lines(json.out)) {
        // Each output line must be one JSON object; a line that is not throws and fails the test.
        const auto object = nlohmann::json::parse(line);
        const auto mac = object.at("mac").get<std::string>();
        rows.insert({object.at("address").get<std::string>(), mac});
        adapterOf[mac] = object.at("adapter").get<std::string>();
    }
    // Three lines, because camera S, heard on two adapters, is printed only once.
    EXPECT_EQ(Lines(json.out).size(), 3u) << json.out;
    EXPECT_EQ(rows, test::ExpectedRows());
    EXPECT_EQ(adapterOf[MacText(kCameraA.mac)], "prb1");
    EXPECT_EQ(adapterOf[MacText(kCameraB.mac)], "prb2");

    const test::ProcessRun text =
        test::RunProcess(ip, {"netns", "exec", bench.client, LV_CLI_PATH, "discover", "--wait=1.5"}, 60000);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const auto lines = Lines(text.out);
    EXPECT_EQ(lines.size(), 3u) << text.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "192.168.1.201: mac=00-00-12-34-56-01 adapter=prb1"), lines.end())
        << text.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "172.16.5.9: mac=00-00-12-34-56-02 adapter=prb2"), lines.end())
        << text.out;
}

TEST(DiscoveryNetns, CliDiscoverWithoutCapturePermissionFails)
{
    SKIP_WITHOUT_NAMESPACES();
    if (::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "setpriv is not installed";
    OneSegment bench("lvdc");
    ASSERT_TRUE(bench.linked);
    // As the unprivileged user "nobody".
    const test::ProcessRun run = test::RunProcess(
        test::IpTool(), {"netns", "exec", bench.client, "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                         LV_CLI_PATH, "discover", "--wait", "0.2"},
        60000);
    // Exit codes 126 and 127 are taken to mean the tool could not start as nobody, so the test
    // skips rather than fails.
    if (run.exitCode == 126 || run.exitCode == 127)
        GTEST_SKIP() << "the tool cannot run as nobody here: " << run.err;
    // The CLI must fail with status 1, say why on stderr and print nothing on stdout.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("lumivane-cli: camera search needs capture permission: run as root or give the program "
                           "cap_net_raw,cap_net_admin (see README)\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
}
#endif

#ifdef LUMIVANE_EXE
TEST(DiscoveryNetns, ProgramEndsPromptlyWithDiscoveryRunning)
{
    SKIP_WITHOUT_NAMESPACES();
    test::TwoSegments bench;
    ASSERT_EQ(bench.Build(), "");
    test::TempConfigDir config;
    // The child inherits this environment, so the previous value is saved to be put back after the
    // run.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string before = platform ? platform : "";
    // The offscreen platform lets the window program run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const test::ProcessRun run =
        test::RunProcess(test::IpTool(), {"netns", "exec", bench.client, LUMIVANE_EXE, "--quit-after-ms=300"}, 60000);
    if (platform)
        setenv("QT_QPA_PLATFORM", before.c_str(), 1);
    else
        unsetenv("QT_QPA_PLATFORM");
    // killed means the limit was reached, rather than the program ending on its own.
    EXPECT_FALSE(run.killed) << "still running after a minute";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Capture on prb1 started\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Capture on prb2 started\n"), std::string::npos) << run.out;
    // Shutdown must stop the running discovery and join both capture threads, one per adapter.
    EXPECT_NE(run.out.find("Camera search stopped: 2 capture threads joined\n"), std::string::npos) << run.out;
}
#endif

}  // namespace
}  // namespace lv
