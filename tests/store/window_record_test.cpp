// The window's lines of the station record: "Change mac" and "Change ip" over the panels' fake
// controls, read back from this station's file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fake_surface.h"
#include "panel_test_support.h"
#include "panels/address_assignment.h"
#include "panels/network_panel.h"
#include "store/station_log_file.h"

namespace lv {
namespace {

using namespace netctl;

class WindowRecordTest : public test::ShownNetworkPanelTest {
protected:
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
    config.writeIni("[NET]\nMAC=255\nMACSTEP=1\n");
    g_mac = 255;
    UseConnectedCamera();
    view.setText(kMacStep, "1");
    ChangeMac();
    ASSERT_EQ(camera().read(14).size(), 14u);
    view.setText(kIpAddress, "127.0.0.99");
    ChangeIp();
    const std::vector<store::StationEntry> entries = Record();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].program, "lumivane");
    EXPECT_EQ(entries[0].version, "8.3.0.8");
    EXPECT_EQ(entries[0].address, "127.0.0.1");
    EXPECT_EQ(entries[0].op, "set-mac");
    EXPECT_EQ(entries[0].outcome, "ok");
    EXPECT_EQ(entries[0].details, store::Json::parse(R"({"mac":"00-00-00-00-01-00","counter":256})"));
    EXPECT_EQ(entries[1].op, "set-ip");
    EXPECT_EQ(entries[1].details, store::Json::parse(R"({"ip":"127.0.0.99"})"));
}

TEST_F(WindowRecordTest, AMacThatCouldNotBeSentIsRecordedAsFailed)
{
    UseUnconnectedCamera();
    g_mac = 41;
    view.setText(kMacStep, "2");
    ChangeMac();
    const std::vector<store::StationEntry> entries = Record();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].outcome, "failed");
    EXPECT_EQ(entries[0].details.value("counter", 0), 43);
    EXPECT_EQ(entries[0].details.value("error", ""), "the camera was not sent its address");
}

}  // namespace
}  // namespace lv
