// "Manual upgrade" (1174) and the head firmware's file choice over fake controls: the file
// dialog as the operator answers it, the transfer as a job whose progress reaches bar 1253 on
// the UI thread, and what the operator is shown at its end.
#include "panels/firmware_upgrade.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "base/bytes.h"
#include "base/dispatcher.h"
#include "base/job_runner.h"
#include "app/file_chooser.h"
#include "app/ui_thread.h"
#include "drain_until.h"
#include "fake_surface.h"
#include "panel_test_support.h"
#include "panels/network_panel.h"
#include "test_context.h"
#include "test_files.h"

namespace lv {
namespace {

using namespace netctl;
using test::FakeSurface;

// Records the bar's values as the UI thread sets them.
class RecordingSurface : public FakeSurface {
public:
    // Passes the value to the base fake first so it still holds the latest value. Only values for
    // the upgrade bar are kept, in arrival order, so tests can check that they never fall and end
    // at 100.
    void setProgress(int id, int value) override
    {
        FakeSurface::setProgress(id, value);
        if (id == kUpgradeProgress)
            bar.push_back(value);
    }
    std::vector<int> bar;
};

std::string WriteFile(const std::vector<uint8_t>& content)
{
    // mkstemp replaces the Xs with a unique suffix and creates the file. The descriptor is closed
    // at once and ofstream reopens and truncates the file, so empty content leaves an empty file.
    char name[] = "/tmp/lumivane-upgrade-XXXXXX";
    ::close(::mkstemp(name));
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                                static_cast<std::streamsize>(content.size()));
    return name;
}

// Layout is two 32-bit sizes at offsets 0 and 4, then size1 + size2 filler bytes of 0x5A. For
// example, Firmware(100, 100) is 208 bytes long.
std::vector<uint8_t> Firmware(uint32_t size1, uint32_t size2)
{
    std::vector<uint8_t> file(8 + size1 + size2, 0x5A);
    PutU32(file.data(), size1);
    PutU32(file.data() + 4, size2);
    return file;
}

class FirmwareUpgradeTest : public test::PanelTest {
protected:
    // The UI thread is adopted and installed before the panel is created, and the job runner is
    // placed in the context. The dialog stub records each (title, filter, pattern) it is asked and
    // returns whatever answer the test set before pressing.
    void SetUp() override
    {
        test::PanelTest::SetUp();
        ui.adoptCurrentThread();
        SetUiDispatcher(&ui);
        TestContext().g_jobRunner = &jobs;
        view.declare(kDpcMode, "Dead Pixel Mode", false).declare(kDpcSearch, "", false).declare(kDpcDelete, "", false);
        panel.OnCreate(view, TestContext());
        SetFileDialog(TestContext(), [this](const std::string& title, const std::string& filter, const std::string& pattern) {
            asked.push_back({title, filter, pattern});
            return answer;
        });
    }
    // The reader thread blocks in recv until the connection ends, so shutting the control's socket
    // must come before join or TearDown would hang. Jobs stop before the panel and dispatcher go
    // away.
    void TearDown() override
    {
        if (reader.joinable()) {
            if (const auto control = CurrentControl(TestContext()))
                control->ShutdownSocket();
            reader.join();
        }
        jobs.stop();
        SetFileDialog(TestContext(), nullptr);
        TestContext().g_jobRunner = nullptr;
        panel.OnDestroy();
        SetUiDispatcher(nullptr);
        for (const std::string& f : files)
            std::remove(f.c_str());
        test::PanelTest::TearDown();
    }
    // Presses 1174 and runs the UI thread until the job's result has been shown.
    void Upgrade()
    {
        panel.OnCommand(kManualUpgrade);
        // Runs queued UI work until the job runner is idle, failing if that takes longer than
        // 30000.
        ASSERT_TRUE(test::DrainUntil(ui, [&] { return !jobs.busy(); }, 30000));
    }
    // emplace_back returns the stored path, so every file a test makes is remembered and removed
    // in TearDown.
    std::string File(const std::vector<uint8_t>& content) { return files.emplace_back(WriteFile(content)); }
    // A firmware image file of images of zeros with true sizes, sparse on disk.
    std::string SparseFirmware(uint32_t size1, uint32_t size2)
    {
        const std::string path = File({});
        test::SparseFirmwareImageFile(path, size1, size2);
        return path;
    }
    std::string SparseHead(uint64_t length)
    {
        const std::string path = File({});
        test::SparseFile(path, length);
        return path;
    }
    // The camera's side reads everything until the client goes.
    void DrainCamera()
    {
        // Gives the transfer a reader on the camera's end that discards everything it receives.
        // The loop stops when recv returns 0 or an error, which happens at TearDown's shutdown.
        reader = std::thread([this] {
            uint8_t buf[65536];
            while (::recv(camera().connection(), buf, sizeof buf, 0) > 0) {
            }
        });
    }

    ManualDispatcher ui;
    JobRunner jobs{ui};
    RecordingSurface view;
    NetworkPanel panel;
    std::vector<std::array<std::string, 3>> asked;
    std::string answer;
    std::vector<std::string> files;
    std::thread reader;
};

TEST_F(FirmwareUpgradeTest, TransferRunsAsAJobWithItsProgressOnTheBar)
{
    UseConnectedCamera();
    DrainCamera();
    TestContext().g_dpcStage = 2;
    TestContext().g_dpcMsgIndex = 4;
    view.setEnabled(kDpcSearch, true);
    // The first image is 30480 bytes, an exact multiple of 1016. The second is 20323 bytes, which
    // leaves 3 bytes past its last full 1016-byte block.
    answer = File(Firmware(30 * 1016, 20 * 1016 + 3));
    panel.OnCommand(kManualUpgrade);
    EXPECT_TRUE(jobs.busy());   // the panels take no input meanwhile
    ASSERT_TRUE(test::DrainUntil(ui, [&] { return !jobs.busy(); }, 30000));
    EXPECT_EQ(asked, (std::vector<std::array<std::string, 3>>{{"Select upgrade file", "files (wiu)", "*wiu"}}));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"Updating completed!"}));
    // There must be at least ten bar updates, in non-decreasing order, with the last one at 100.
    ASSERT_GE(view.bar.size(), 10u);
    EXPECT_TRUE(std::is_sorted(view.bar.begin(), view.bar.end()));
    EXPECT_EQ(view.bar.back(), 100);
    // The camera restarts its dead-pixel procedure with its new firmware.
    EXPECT_EQ(TestContext().g_dpcStage, 0);
    EXPECT_EQ(TestContext().g_dpcMsgIndex, 1);
    EXPECT_EQ(view.text(kDpcMessage), "Pls wait for a while");
    EXPECT_FALSE(view.isEnabled(kDpcSearch));
}

TEST_F(FirmwareUpgradeTest, FailuresShowTheirMessageOrNone)
{
    std::vector<uint8_t> damaged = Firmware(100, 100);
    damaged.push_back(0);
    // Firmware(4, 4) is 16 bytes. It is cut to the 8-byte pair of sizes, then four zero bytes add
    // a third size, and padding with 1s brings it to 20 bytes. This case expects no message at
    // all.
    std::vector<uint8_t> threeSizes = Firmware(4, 4);   // 12 + 4 + 4 + 0 bytes: three sizes
    threeSizes.resize(8);
    threeSizes.insert(threeSizes.end(), {0, 0, 0, 0});
    threeSizes.resize(20, 1);
    // 65,535 × 1,016 = 66,583,560, so 66,583,561 is exactly one byte over.
    const struct {
        const char* name;
        std::string path;
        bool connected;
        std::vector<std::string> shown;
    } cases[] = {
        {"damaged", File(damaged), true, {"The upgrade file has been damaged!"}},
        // One byte more than data messages numbered 0 to 65,534 of 1,016 bytes carry.
        {"first image of 66,583,561 bytes", SparseFirmware(66583561, 0), true, {"The upgrade file has been damaged!"}},
        {"second image of 66,583,561 bytes", SparseFirmware(10, 66583561), true, {"The upgrade file has been damaged!"}},
        {"three sizes", File(threeSizes), true, {}},
        {"cannot be opened", "/tmp/lumivane-no-such.wiu", true, {"Failed to open the file!"}},
        {"camera not connected", File(Firmware(10, 10)), false, {"The camera has not been connected!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.connected)
            UseConnectedCamera();
        else
            UseUnconnectedCamera();
        messages.clear();
        answer = c.path;
        Upgrade();
        EXPECT_EQ(messages.texts(), c.shown);
        if (c.connected) {
            // No failing case, including the one that shows no message, may send anything to the
            // camera.
            EXPECT_TRUE(camera().silent(100));
        }
    }
}

TEST_F(FirmwareUpgradeTest, CancelledDialogSendsAndShowsNothing)
{
    UseConnectedCamera();
    answer = "";
    panel.OnCommand(kManualUpgrade);
    // An empty answer counts as a cancelled dialog, so no job is started after the single
    // question.
    EXPECT_FALSE(jobs.busy());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(camera().silent(100));
}

TEST_F(FirmwareUpgradeTest, HeadFileDialogOffersStarDotBin)
{
    answer = "/tmp/head.bin";
    ChooseHeadFirmwareFile(TestContext());
    EXPECT_EQ(asked, (std::vector<std::array<std::string, 3>>{{"Select upgrade file", "files (*.bin)", "*.bin"}}));
    EXPECT_EQ(TestContext().g_ptzPanel.m_szYTFile, "/tmp/head.bin");
    // A path longer than the dialog's 127 characters counts as no choice.
    answer = "/" + std::string(127, 'a');
    ChooseHeadFirmwareFile(TestContext());
    EXPECT_EQ(TestContext().g_ptzPanel.m_szYTFile, "");
}

TEST_F(FirmwareUpgradeTest, HeadFileThatCannotBeSentIsShown)
{
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"cannot be opened", "/tmp/lumivane-no-such-head.bin"},
        {"66,583,561 bytes: one more than 65,535 data messages carry", SparseHead(66583561)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseConnectedCamera();
        messages.clear();
        // A missing file and an oversized file end the same way: the same message is shown and
        // nothing reaches the camera.
        TestContext().g_ptzPanel.m_szYTFile = c.path;
        UpdateHeadFirmware(TestContext());
        ASSERT_TRUE(test::DrainUntil(ui, [&] { return !jobs.busy(); }, 10000));
        EXPECT_EQ(messages.texts(), (std::vector<std::string>{"Open BIN file failed !"}));
        EXPECT_TRUE(camera().silent(100));
    }
}

}  // namespace
}  // namespace lv
