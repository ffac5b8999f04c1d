// "Change ip" and "Change mac" on the network panel over fake controls, with a loopback peer
// standing in for the camera: the bytes the camera gets, what the field, the MAC box and
// ipcamera.ini show afterwards, and the messages.
#include "panels/address_assignment.h"

#include <gtest/gtest.h>

#include "app/context.h"
#include "app/ui_thread.h"
#include "base/dispatcher.h"
#include "base/ini_file.h"
#include "base/job_runner.h"
#include "drain_until.h"
#include "fake_surface.h"
#include "ops/address_rules.h"
#include "ops/settings.h"
#include "ops/settings_lock.h"
#include "panel_test_support.h"
#include "panels/network_panel.h"
#include "test_context.h"

namespace lv {
namespace {

using namespace netctl;
using test::FakeSurface;

class AddressAssignmentTest : public test::ShownNetworkPanelTest {
protected:
    std::string Ini(const char* section, const char* key) const
    {
        return IniText(config.readIni()).value(section, key).value_or("<none>");
    }
};

// Only the last octet moves: 99 becomes 101 and 199 becomes 201, skipping 100 and 200, while 254
// and 255 stay as they are.
TEST(AddressRules, NextAddressSkipsHundredAndTwoHundredAndStopsAt254)
{
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.1.99", "192.168.1.101"},  {"192.168.1.199", "192.168.1.201"}, {"192.168.1.253", "192.168.1.254"},
        {"192.168.1.254", "192.168.1.254"}, {"192.168.1.255", "192.168.1.255"}, {"192.168.1.0", "192.168.1.1"},
        {"10.0.0.100", "10.0.0.101"},       {"10.0.0.98", "10.0.0.99"},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(FormatIpv4(NextCameraAddress(ParseIpField(from))), to) << from;
}

// Missing or non-numeric octets read as 0, values above 255 (even past 64 bits) are held at 255
// rather than wrapped, and a fifth octet is ignored.
TEST(AddressRules, FieldTextReadsAsFourOctets)
{
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.1.200", "192.168.1.200"}, {"", "0.0.0.0"}, {"1.2", "1.2.0.0"}, {"1..3.4", "1.0.3.4"},
        {"300.2.3.4", "255.2.3.4"},         {"a.b.c.d", "0.0.0.0"}, {"1.2.3.4.5", "1.2.3.4"},
        {"99999999999999999999.1.1.1", "255.1.1.1"},
    };
    for (const auto& [text, octets] : cases)
        EXPECT_EQ(FormatIpv4(ParseIpField(text)), octets) << text;
}

// With "next" ticked the camera gets the following address, not the typed one, and the field and
// the panel's ipText show what was sent.
TEST_F(AddressAssignmentTest, ChangeIpSendsTheFieldOrTheNextAddressThenDisconnects)
{
    const struct {
        const char* field;
        bool next;
        const char* sent;
    } cases[] = {
        {"192.168.1.99", true, "192.168.1.101"},   {"192.168.1.199", true, "192.168.1.201"},
        {"192.168.1.253", true, "192.168.1.254"},  {"192.168.1.254", true, "192.168.1.254"},
        {"192.168.1.99", false, "192.168.1.99"},
    };
    // Each case connects again, since the previous press left its session with a stop requested.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + (c.next ? " next" : ""));
        UseConnectedCamera();
        view.setText(kIpAddress, c.field);
        view.setChecked(kNextIp, c.next);
        view.setText(kStatus, "Connected");
        panel.OnCommand(kChangeIp);
        const Ipv4 ip = ParseIpField(c.sent);
        // Eight header bytes, the 12 among them equal to the message's length, then the four
        // octets in field order.
        EXPECT_EQ(camera().read(12), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 12, 0, ip[0], ip[1], ip[2], ip[3]}));
        EXPECT_EQ(TestContext().g_netPanel.ipText, c.sent);
        EXPECT_EQ(view.text(kIpAddress), c.sent);
        EXPECT_EQ(view.text(kStatus), "Disconnected");
        EXPECT_TRUE(CurrentSession(TestContext())->StopRequested());
    }
    EXPECT_TRUE(messages.messages().empty());
}

// Long operations run as jobs whose ends reach the test's thread, the UI thread here, when it
// drains them.
struct JobsOnThisThread {
    ManualDispatcher ui;
    JobRunner jobs{ui};
    JobsOnThisThread()
    {
        ui.adoptCurrentThread();
        SetUiDispatcher(&ui);
        TestContext().g_jobRunner = &jobs;
    }
    ~JobsOnThisThread()
    {
        jobs.stop();
        TestContext().g_jobRunner = nullptr;
        SetUiDispatcher(nullptr);
    }
};

TEST_F(AddressAssignmentTest, ChangeIpWaitsAsAJobWhileTheWindowStaysLive)
{
    JobsOnThisThread on;
    ManualDispatcher& ui = on.ui;
    JobRunner& jobs = on.jobs;
    UseConnectedCamera();
    view.setText(kIpAddress, "10.1.1.5");
    view.setChecked(kNextIp, true);
    panel.OnCommand(kChangeIp);
    // Sent at once; the field and the connection wait for the job's end on the UI thread.
    EXPECT_EQ(camera().read(12), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 12, 0, 10, 1, 1, 6}));
    EXPECT_TRUE(jobs.busy());
    EXPECT_EQ(view.text(kIpAddress), "10.1.1.5");
    EXPECT_FALSE(CurrentSession(TestContext())->StopRequested());
    EXPECT_TRUE(test::DrainUntil(ui, [&] { return !jobs.busy(); }, 10000));
    EXPECT_EQ(view.text(kIpAddress), "10.1.1.6");
    EXPECT_TRUE(CurrentSession(TestContext())->StopRequested());
}

// First with no session, then with a session that is not connected: each gives one message box,
// and neither the status nor ipText changes.
TEST_F(AddressAssignmentTest, ChangeIpWithoutAConnectedCameraOnlySaysSo)
{
    view.setText(kIpAddress, "10.1.1.5");
    const std::string status = view.text(kStatus);
    for (bool session : {false, true}) {
        if (session)
            UseUnconnectedCamera();
        messages.clear();
        panel.OnCommand(kChangeIp);
        EXPECT_EQ(messages.texts(), (std::vector<std::string>{"The camera has not been connected!"}));
        EXPECT_EQ(view.text(kStatus), status);   // no Disconnect
        EXPECT_EQ(TestContext().g_netPanel.ipText, "192.168.1.200");
    }
}

// The step is added to the stored 32-bit counter: "0" and "not a number" add nothing, "16abc" adds
// 16 (0x12345600 to 0x12345610), and 2147483647 + 1 wraps to INT32_MIN. The box shows the counter
// as hex after two 00 groups, the file keeps it as signed decimal.
TEST_F(AddressAssignmentTest, ChangeMacSendsTheNextAddressInReverseAndSavesIt)
{
    const struct {
        const char* stepText;
        int32_t macBefore;
        int32_t macAfter;
        const char* box;
        const char* savedMac;
    } cases[] = {
        {"1", 255, 256, "00-00-00-00-01-00", "256"},
        {"0", 256, 256, "00-00-00-00-01-00", "256"},            // the same address again
        {"not a number", 256, 256, "00-00-00-00-01-00", "256"},
        {"16abc", 0x12345600, 0x12345610, "00-00-12-34-56-10", "305419792"},
        {"1", 2147483647, INT32_MIN, "00-00-80-00-00-00", "-2147483648"},
        {"-2", 5, 3, "00-00-00-00-00-03", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stepText);
        UseConnectedCamera();
        TestContext().settings.g_mac = c.macBefore;
        WriteSettingInt("NET", "MAC", c.macBefore);
        view.setText(kMacStep, c.stepText);
        ChangeMac(TestContext());
        const auto m = static_cast<uint32_t>(c.macAfter);
        // The counter goes out lowest byte first: 256 is 0x00, 0x01, 0x00, 0x00, followed by two
        // zero bytes.
        EXPECT_EQ(camera().read(14), (std::vector<uint8_t>{2, 0, 5, 0, 0, 0, 14, 0, static_cast<uint8_t>(m),
                                                           static_cast<uint8_t>(m >> 8), static_cast<uint8_t>(m >> 16),
                                                           static_cast<uint8_t>(m >> 24), 0, 0}));
        EXPECT_EQ(TestContext().settings.g_mac, c.macAfter);
        EXPECT_EQ(view.text(kMac), c.box);
        EXPECT_EQ(TestContext().g_netPanel.macText, c.box);
        EXPECT_EQ(Ini("NET", "MAC"), c.savedMac);
        EXPECT_EQ(Ini("NET", "MACSTEP"), c.stepText);   // as typed
        // Read back at the next start, the same 32 bits.
        LoadSettings(TestContext());
        EXPECT_EQ(TestContext().settings.g_mac, c.macAfter);
    }
    EXPECT_TRUE(messages.messages().empty());
}

// A session that cannot send still advances the counter in memory (41 + 2 = 43) and saves the
// typed step, but the file keeps MAC=41 and the box stays as created.
TEST_F(AddressAssignmentTest, ChangeMacThatCannotBeSentAdvancesOnlyInMemory)
{
    UseUnconnectedCamera();
    TestContext().settings.g_mac = 41;
    WriteSettingInt("NET", "MAC", 41);
    view.setText(kMacStep, "2");
    ChangeMac(TestContext());
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"Set up the Mac failed"}));
    EXPECT_EQ(TestContext().settings.g_mac, 43);
    EXPECT_EQ(Ini("NET", "MAC"), "41");
    EXPECT_EQ(Ini("NET", "MACSTEP"), "2");
    EXPECT_EQ(view.text(kMac), "00-00-00-00-00-00");   // as the panel was created
}

// With no session nothing moves: the counter stays at 41 and MACSTEP is never written.
TEST_F(AddressAssignmentTest, ChangeMacWithoutACameraSavesNothing)
{
    TestContext().settings.g_mac = 41;
    view.setText(kMacStep, "2");
    ChangeMac(TestContext());
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"The camera has not been connected!"}));
    EXPECT_EQ(TestContext().settings.g_mac, 41);
    EXPECT_EQ(Ini("NET", "MACSTEP"), "<none>");
}

// While the other lock lives the job waits, with nothing sent and the counter unchanged; once the
// lock goes out of scope the job sends 9 + 1 = 10, shown in lowercase hex as 0a.
TEST_F(AddressAssignmentTest, ChangeMacWaitsForTheSettingsLockAsAJob)
{
    JobsOnThisThread on;
    ManualDispatcher& ui = on.ui;
    JobRunner& jobs = on.jobs;
    UseConnectedCamera();
    TestContext().settings.g_mac = 9;
    view.setText(kMacStep, "1");
    {
        // Another program holds the lock: the press returns at once and the job waits.
        const SettingsLock other;
        ASSERT_TRUE(other.held());
        panel.OnCommand(kChangeMac);
        EXPECT_TRUE(jobs.busy());
        EXPECT_EQ(TestContext().settings.g_mac, 9);
        EXPECT_TRUE(camera().silent());
    }
    EXPECT_TRUE(test::DrainUntil(ui, [&] { return !jobs.busy(); }, 10000));
    EXPECT_EQ(camera().read(14), (std::vector<uint8_t>{2, 0, 5, 0, 0, 0, 14, 0, 10, 0, 0, 0, 0, 0}));
    EXPECT_EQ(TestContext().settings.g_mac, 10);
    EXPECT_EQ(view.text(kMac), "00-00-00-00-00-0a");
    EXPECT_EQ(Ini("NET", "MAC"), "10");
    EXPECT_TRUE(messages.messages().empty());
}

// Both directions are checked, so clearing the box writes 0 to the settings and the file as
// ticking it writes 1.
TEST_F(AddressAssignmentTest, AutoMacBoxIsSaved)
{
    for (bool ticked : {false, true}) {
        view.setChecked(kAutoMac, ticked);
        panel.OnCommand(kAutoMac);
        EXPECT_EQ(TestContext().settings.g_auto_mac_flag, ticked ? 1 : 0);
        EXPECT_EQ(Ini("AUTOSET", "g_auto_mac_flag"), ticked ? "1" : "0");
    }
}

}  // namespace
}  // namespace lv
