// The found-camera list and its rows on the network panel, over fake controls: one row per MAC
// (the first reply wins), at most 254, rows in the order heard from index 0, and "Search camera
// ip" starting afresh, also while capture threads keep inserting.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "discovery/camera_search.h"
#include "discovery/capture_library.h"
#include "discovery_test_support.h"
#include "panel_arrangement.h"
#include "test_context.h"

namespace lv {
namespace {

using namespace netctl;
using Rows = std::vector<std::vector<std::string>>;
using test::NthIp;
using test::NthMac;
using test::ReplyFrom;

class FoundListTest : public ::testing::Test {
protected:
    // A reply heard on a capture thread (here the test's).
    void Hear(int n) { search.OnCaptureFrame(0, ReplyFrom(NthMac(n), NthIp(n))); }
    void Hear(const MacAddress& mac, const Ipv4Address& ip) { search.OnCaptureFrame(0, ReplyFrom(mac, ip)); }
    // The UI thread's turn.
    Rows ShownRows()
    {
        program.ui.drain();
        return view.at(kCameraList).rows;
    }
    static std::vector<std::string> Row(int n) { return {IpText(NthIp(n)), MacText(NthMac(n))}; }
    void PressSearch() { panel.OnCommand(kSearchCameras); }

    test::PanelArrangement program;
    CIPCameraSearch& search = program.search;
    test::FakeSurface& view = program.view;
    NetworkPanel& panel = program.panel;
};

TEST_F(FoundListTest, SameMacWithAnotherAddressKeepsTheFirstReply)
{
    Hear(NthMac(1), {192, 168, 1, 201});
    Hear(NthMac(1), {10, 0, 0, 9});
    Hear(NthMac(1), {192, 168, 1, 201});
    Hear(NthMac(2), {192, 168, 1, 201});   // another camera with the same address is listed
    EXPECT_EQ(ShownRows(), (Rows{{"192.168.1.201", "00-00-12-34-00-01"}, {"192.168.1.201", "00-00-12-34-00-02"}}));
    const auto cameras = search.Cameras();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].ip, (Ipv4Address{192, 168, 1, 201}));
}

TEST_F(FoundListTest, RowsComeInTheOrderHeardFromIndexZero)
{
    auto observer = std::make_shared<test::RecordingObserver>();
    CIPCameraSearch recorded(observer);
    for (int n : {7, 3, 7, 5})
        recorded.OnCaptureFrame(0, ReplyFrom(NthMac(n), NthIp(n)));
    const auto rows = observer->rows();
    ASSERT_EQ(rows.size(), 3u);
    const int order[] = {7, 3, 5};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].row, i);
        EXPECT_EQ(rows[i].ip, IpText(NthIp(order[i])));
        EXPECT_EQ(rows[i].search, recorded.CurrentSearch());
    }
}

TEST_F(FoundListTest, TwoHundredFiftyFourAtMostAndASearchMakesRoom)
{
    for (int n = 0; n < 254; ++n)
        Hear(n);
    Hear(254);
    const Rows rows = ShownRows();
    ASSERT_EQ(rows.size(), 254u);
    EXPECT_EQ(rows.back(), Row(253));
    EXPECT_EQ(search.Cameras().size(), 254u);

    PressSearch();
    EXPECT_TRUE(ShownRows().empty());
    Hear(254);
    EXPECT_EQ(ShownRows(), Rows{Row(254)});
}

TEST_F(FoundListTest, SearchEmptiesViewAndListAndHearsTheSameCameraAgain)
{
    Hear(1);
    Hear(2);
    ASSERT_EQ(ShownRows().size(), 2u);
    const uint64_t before = search.CurrentSearch();
    PressSearch();
    // Empty before the first new reply.
    EXPECT_EQ(view.rowCount(kCameraList), 0);
    EXPECT_TRUE(search.Cameras().empty());
    EXPECT_NE(search.CurrentSearch(), before);
    Hear(2);
    EXPECT_EQ(ShownRows(), Rows{Row(2)});
}

TEST_F(FoundListTest, RowsOnTheirWayWhenSearchIsPressedAreDropped)
{
    Hear(1);   // posted, not yet shown
    PressSearch();
    Hear(2);
    EXPECT_EQ(ShownRows(), Rows{Row(2)});
}

TEST_F(FoundListTest, RowsForAHiddenPanelAreLostButStayInTheList)
{
    panel.OnDestroy();
    Hear(1);
    EXPECT_TRUE(ShownRows().empty());
    test::FakeSurface again;
    NetworkPanel recreated;
    recreated.OnCreate(again, TestContext());
    Hear(2);
    program.ui.drain();
    EXPECT_EQ(again.at(kCameraList).rows, Rows{Row(2)});
    EXPECT_EQ(search.Cameras().size(), 2u);
    recreated.OnDestroy();
}

TEST_F(FoundListTest, EachNewCameraWritesItsTwoTraceLines)
{
    test::TraceCapture trace;
    Hear(NthMac(1), {192, 168, 1, 201});
    Hear(NthMac(1), {192, 168, 1, 202});
    Hear(NthMac(2), {10, 0, 0, 3});
    EXPECT_EQ(trace.text(),
              "m_nCameras = 0 szItem = 192.168.1.201\nInsertList ip = 192.168.1.201 id = 0\n"
              "m_nCameras = 1 szItem = 10.0.0.3\nInsertList ip = 10.0.0.3 id = 1\n");
}

TEST_F(FoundListTest, WithoutAStartedSearchTheListHasNoPlaceholder)
{
    EXPECT_EQ(search.Status(), DiscoveryStatus::kNotStarted);
    EXPECT_EQ(view.text(kCameraList), "");
    PressSearch();   // sends nothing: no adapter is open
    EXPECT_TRUE(ShownRows().empty());
}

// A search that cannot run says why in the camera list, also after "Search camera ip" and on a
// panel made again: no libpcap, no adapter to search on, no adapter that opens.
TEST(CameraSearchPlaceholder, ASearchThatCannotRunSaysWhyInTheList)
{
    const CaptureLibrary* pcap = LoadCaptureLibrary();
    ASSERT_NE(pcap, nullptr) << "libpcap is installed by scripts/setup.sh";
    AdapterTable missing;
    missing.records[0].name = "lvnosuch0";
    missing.count = 1;
    const struct {
        const char* name;
        AdapterTable table;
        const CaptureLibrary* lib;
    } cases[] = {
        {"no libpcap", missing, nullptr},
        {"no adapter", AdapterTable{}, pcap},
        {"no adapter opens", missing, pcap},
    };
    const std::map<DiscoveryStatus, std::string> texts = {
        {DiscoveryStatus::kNoCaptureLibrary, "Camera search needs libpcap (package libpcap0.8)"},
        {DiscoveryStatus::kNoAdapters, "No network adapter to search"},
        {DiscoveryStatus::kNoAdapterOpened, "No network adapter could be opened to search"},
        // Where the test runs without root.
        {DiscoveryStatus::kNeedsPermission, "Camera search needs capture permission: see README"},
    };
    const DiscoveryStatus expected[] = {DiscoveryStatus::kNoCaptureLibrary, DiscoveryStatus::kNoAdapters,
                                        DiscoveryStatus::kNoAdapterOpened};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        test::PanelArrangement program;
        EXPECT_EQ(program.view.text(kCameraList), "");
        const DiscoveryStatus status = program.search.Start(c.table, c.lib);
        if (status != DiscoveryStatus::kNeedsPermission) {
            EXPECT_EQ(status, expected[i]);
        }
        ASSERT_TRUE(texts.count(status));
        const std::string& text = texts.at(status);
        program.ui.drain();
        EXPECT_EQ(program.view.text(kCameraList), text);
        program.panel.OnCommand(kSearchCameras);   // sends nothing, keeps the text
        program.ui.drain();
        EXPECT_EQ(program.view.text(kCameraList), text);
        EXPECT_TRUE(program.view.at(kCameraList).rows.empty());
        program.panel.OnDestroy();
        test::FakeSurface again;
        NetworkPanel recreated;
        recreated.OnCreate(again, TestContext());
        EXPECT_EQ(again.text(kCameraList), text);
        recreated.OnDestroy();
    }
}

// Capture threads insert while the operator presses "Search camera ip" again and again. When
// all is quiet the panel shows exactly the list, row for row, each camera once.
TEST_F(FoundListTest, CaptureThreadsInsertingWhileSearchClears)
{
    constexpr int kThreads = 4;
    constexpr int kCameras = 300;   // more than fit, so the limit is met now and then
    std::atomic<bool> stop{false};
    std::vector<std::thread> capture;
    for (int t = 0; t < kThreads; ++t) {
        capture.emplace_back([&, t] {
            for (int i = t; !stop.load(); i = (i + 7) % kCameras)
                search.OnCaptureFrame(t, ReplyFrom(NthMac(i), NthIp(i)));
        });
    }
    // After each turn of the UI thread, every row shown is the list's row of that index: the
    // list only grows between searches, and no row of an earlier search slips in.
    int mismatches = 0;
    for (int round = 0; round < 200; ++round) {
        PressSearch();
        for (int turn = 0; turn < 3; ++turn) {
            std::this_thread::yield();
            program.ui.drain();
            const Rows& shown = view.at(kCameraList).rows;
            const auto cameras = search.Cameras();
            bool same = shown.size() <= cameras.size();
            for (size_t i = 0; same && i < shown.size(); ++i)
                same = shown[i] == std::vector<std::string>{IpText(cameras[i].ip), MacText(cameras[i].mac)};
            mismatches += same ? 0 : 1;
        }
    }
    EXPECT_EQ(mismatches, 0);
    stop = true;
    for (auto& t : capture)
        t.join();

    const Rows shown = ShownRows();
    const auto cameras = search.Cameras();
    ASSERT_EQ(shown.size(), cameras.size());
    EXPECT_LE(cameras.size(), 254u);
    std::set<std::string> macs;
    for (size_t i = 0; i < cameras.size(); ++i) {
        EXPECT_EQ(shown[i], (std::vector<std::string>{IpText(cameras[i].ip), MacText(cameras[i].mac)})) << i;
        EXPECT_TRUE(macs.insert(shown[i][1]).second) << shown[i][1];
    }
}

}  // namespace
}  // namespace lv
