// The window's lines of the station record: "Change mac", "Change ip", "Reboot", the dead-pixel
// deletion, the firmware upgrades and the auto-setup over the panels' fake controls, read back
// from this station's file.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "app/file_chooser.h"
#include "app/station_change_lines.h"
#include "app/ui_thread.h"
#include "base/job_runner.h"
#include "deadpixel/dpc_panel.h"
#include "discovery/camera_search.h"
#include "discovery/frames.h"
#include "drain_until.h"
#include "fake_surface.h"
#include "panels/firmware_upgrade.h"
#include "panel_test_support.h"
#include "panels/address_assignment.h"
#include "panels/network_panel.h"
#include "store/station_log_file.h"

namespace lv {
namespace {

using namespace netctl;

// Adds to the shown network panel fixture a way to read back everything this station's log file
// holds, so each test can check exactly which lines one window action left behind.
class WindowRecordTest : public test::ShownNetworkPanelTest {
protected:
    // Reads the whole station file through StationLogFile: ReadAll returns an empty string on
    // success and reports each warning through the callback. Any error or warning fails the test,
    // so a line that cannot be read back counts as a failure and is not silently dropped.
    std::vector<store::StationEntry> Record()
    {
        std::vector<store::StationEntry> entries;
        std::vector<std::string> warnings;
        EXPECT_EQ(store::StationLogFile().ReadAll(entries, [&](const std::string& w) { warnings.push_back(w); }), "");
        EXPECT_TRUE(warnings.empty());
        return entries;
    }
};

TEST_F(WindowRecordTest, ChangeMacAndChangeIpAreOneLineEach)
{
    ChangeMacFrom255();
    view.setText(kIpAddress, "127.0.0.99");
    ChangeIp(TestContext());
    const std::vector<store::StationEntry> entries = Record();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].program, "lumivane");
    EXPECT_EQ(entries[0].version, "8.3.0.8");
    EXPECT_EQ(entries[0].address, "127.0.0.1");
    EXPECT_EQ(entries[0].op, "set-mac");
    EXPECT_EQ(entries[0].outcome, "ok");
    // Counter 256 is 0x0100, so the address's last two bytes read 01-00.
    EXPECT_EQ(entries[0].details, store::Json::parse(R"({"mac":"00-00-00-00-01-00","counter":256})"));
    EXPECT_EQ(entries[1].op, "set-ip");
    EXPECT_EQ(entries[1].details, store::Json::parse(R"({"ip":"127.0.0.99"})"));
}

TEST_F(WindowRecordTest, AMacThatCouldNotBeSentIsRecordedAsFailed)
{
    UseUnconnectedCamera();
    // With the counter at 41 and a step of 2, the failed attempt still records counter 43 (41 +
    // 2), and the error text tells why nothing reached the camera.
    TestContext().settings.g_mac = 41;
    view.setText(kMacStep, "2");
    ChangeMac(TestContext());
    const std::vector<store::StationEntry> entries = Record();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].outcome, "failed");
    EXPECT_EQ(entries[0].details.value("counter", 0), 43);
    EXPECT_EQ(entries[0].details.value("error", ""), "the camera was not sent its address");
}

TEST_F(WindowRecordTest, RebootIsOneLineAndAnUnopenedConnectionLeavesNone)
{
    // With no connection open, the reboot reaches no camera and must leave the record empty. The
    // connected run below must leave exactly one line.
    UseUnconnectedCamera();
    panel.OnCommand(kReboot);
    EXPECT_TRUE(Record().empty());
    UseConnectedCamera();
    panel.OnCommand(kReboot);
    EXPECT_EQ(camera().read(8), test::CameraCommand(42));
    const std::vector<store::StationEntry> entries = Record();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].op, "reboot");
    EXPECT_EQ(entries[0].outcome, "ok");
    EXPECT_EQ(entries[0].address, "127.0.0.1");
    EXPECT_EQ(entries[0].details, store::Json::object());
}

TEST_F(WindowRecordTest, TheUnitIsTheMacTheSearchFoundAtTheCamerasAddress)
{
    CIPCameraSearch finder(nullptr);
    const MacAddress adapter{0x02, 0, 0, 0, 0, 1};
    finder.OnCaptureFrame(0, BuildReply(adapter, {0x00, 0x00, 0x12, 0x34, 0x56, 0x78}, {127, 0, 0, 2}));
    finder.OnCaptureFrame(0, BuildReply(adapter, {0x00, 0x00, 0x12, 0x34, 0x56, 0x79}, {127, 0, 0, 1}));
    ASSERT_EQ(finder.Cameras().size(), 2u);
    TestContext().g_cameraFinder = &finder;
    UseConnectedCamera();
    panel.OnCommand(kReboot);
    // The finder lives on this test's stack, so the context's pointer is cleared before the finder
    // goes out of scope.
    TestContext().g_cameraFinder = nullptr;
    const std::vector<store::StationEntry> entries = Record();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].address, "127.0.0.1");
    EXPECT_EQ(entries[0].unitMac, "00-00-12-34-56-79");
}

TEST_F(WindowRecordTest, TheDeadPixelDeletionEndsTheProcedureInOneLine)
{
    UseConnectedCamera();
    // The deletion sends command 70 to the camera and records only the final "delete" step.
    OnDpcDelete(TestContext());
    EXPECT_EQ(camera().read(8), test::CameraCommand(70));
    const std::vector<store::StationEntry> entries = Record();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].op, "dpc");
    EXPECT_EQ(entries[0].outcome, "ok");
    EXPECT_EQ(entries[0].details, store::Json::parse(R"({"step":"delete"})"));
}

TEST_F(WindowRecordTest, AutoSetupKeepsItsVerdictLinesAndMeasures)
{
    AutoSetupResult result;
    result.macLine = "MAC OK";
    result.irLine = "IR-cut error";
    // Setting the error flag is what turns the outcome into "failed" and the caption into "Set up
    // error". The two verdict lines left unset still appear in details as empty strings.
    result.error = true;
    result.pictures.resize(2);
    result.pictures[0].name = "R0";
    result.pictures[0].value = 100;
    result.pictures[1].name = "R1";
    result.pictures[1].value = 40;
    result.irChange = 1.5;
    result.filterIn = false;
    result.totalMs = 4200;
    RecordAutoSetup(StationSubject{}, result);
    const std::vector<store::StationEntry> entries = Record();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].op, "autosetup");
    EXPECT_EQ(entries[0].outcome, "failed");
    // Comparing the dumped text also pins the key order: caption and lines come before the picture
    // names, in insertion order rather than sorted.
    EXPECT_EQ(entries[0].details.dump(),
              R"({"caption":"Set up error","lines":["MAC OK","IR-cut error","",""],"R0":100,"R1":40,)"
              R"("ir_change":1.5,"filter_in":false,"ms":4200})");
}

TEST_F(WindowRecordTest, AHeadUpgradeCutShortKeepsTheHeadsLastPercent)
{
    const std::string path = (config.iniPath().parent_path().parent_path() / "head.bin").string();
    std::ofstream(path, std::ios::binary) << "abc";
    // Three reports: one cut short at 40 %, one whose file could not be opened, and one complete.
    // Only the first and third become lines, so a failure to open leaves nothing in the record.
    RecordHeadFirmwareChange(StationSubject{}, path, {UpgradeResult(UpgradeSent{3, 2}), false, 40});
    RecordHeadFirmwareChange(StationSubject{}, path, {UpgradeResult(UpgradeFailure::kCannotOpen), false, 0});
    RecordHeadFirmwareChange(StationSubject{}, path, {UpgradeResult(UpgradeSent{3, 2}), true, 100});
    // The file is removed before reading back, since the record keeps only its path, size and
    // digest. The digest is of the three bytes written above.
    std::remove(path.c_str());
    const std::vector<store::StationEntry> entries = Record();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].op, "upgrade-head");
    EXPECT_EQ(entries[0].outcome, "failed");
    EXPECT_EQ(entries[0].details,
              store::Json({{"file", path}, {"size", 3},
                           {"sha256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                           {"percent", 40}, {"error", "the connection ended before the head reported 100 %"}}));
    EXPECT_EQ(entries[1].outcome, "ok");
    EXPECT_EQ(entries[1].details.value("percent", 0), 100);
}

// "Manual upgrade" as the operator presses it, with the transfer as a job.
class WindowFirmwareRecordTest : public WindowRecordTest {
protected:
    void SetUp() override
    {
        WindowRecordTest::SetUp();
        // The UI dispatcher runs on the test thread, so any work posted to it runs only when
        // DrainUntil drains it.
        ui.adoptCurrentThread();
        SetUiDispatcher(&ui);
        TestContext().g_jobRunner = &jobs;
        // The file dialog always answers with the firmware path, so ManualUpgrade proceeds without
        // a prompt.
        SetFileDialog(TestContext(), [this](const std::string&, const std::string&, const std::string&) { return answer; });
    }
    void TearDown() override
    {
        // The reader blocks in recv; shutting the control socket ends that loop, so the join
        // cannot hang. The job runner and hooks are then undone in reverse order of SetUp.
        if (reader.joinable()) {
            if (const auto control = CurrentControl(TestContext()))
                control->ShutdownSocket();
            reader.join();
        }
        jobs.stop();
        SetFileDialog(TestContext(), nullptr);
        TestContext().g_jobRunner = nullptr;
        SetUiDispatcher(nullptr);
        std::remove(answer.c_str());
        WindowRecordTest::TearDown();
    }
    void Upgrade()
    {
        ManualUpgrade(TestContext());
        // Drains UI work until the job runner is idle, allowing up to 30000 ms before the test
        // fails.
        ASSERT_TRUE(test::DrainUntil(ui, [&] { return !jobs.busy(); }, 30000));
    }

    ManualDispatcher ui;
    JobRunner jobs{ui};
    std::string answer = (config.iniPath().parent_path().parent_path() / "firmware.wiu").string();
    std::thread reader;
};

TEST_F(WindowFirmwareRecordTest, AnImageSentWholeIsOneLineWithItsDigest)
{
    UseConnectedCamera();
    // Consumes everything the upgrade sends until the connection ends, so the transfer's writes
    // are not held up by a full socket buffer.
    reader = std::thread([this] {
        uint8_t buf[4096];
        while (::recv(camera().connection(), buf, sizeof buf, 0) > 0) {
        }
    });
    // Two images of 4 and 3 bytes.
    std::ofstream(answer, std::ios::binary) << std::string("\x04\0\0\0\x03\0\0\0ZZZZZZZ", 15);
    Upgrade();
    const std::vector<store::StationEntry> entries = Record();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].op, "upgrade");
    EXPECT_EQ(entries[0].outcome, "ok");
    // Size 15 is the 8 header bytes plus the 4- and 3-byte images.
    EXPECT_EQ(entries[0].details,
              store::Json({{"file", answer}, {"size", 15},
                           {"sha256", "3290c366a9cdb991647c385deb20f33684632ee60697247dbd4966934db04f60"},
                           {"percent", 100}}));
}

TEST_F(WindowFirmwareRecordTest, AFileRefusedBeforeItsFirstByteLeavesNoLine)
{
    UseConnectedCamera();
    // The header announces images of 4 and 3 bytes, but only 2 bytes follow, so the file is
    // refused before any byte goes out and no reader thread is needed.
    std::ofstream(answer, std::ios::binary) << std::string("\x04\0\0\0\x03\0\0\0ZZ", 10);
    Upgrade();
    EXPECT_TRUE(Record().empty());
}

}  // namespace
}  // namespace lv
