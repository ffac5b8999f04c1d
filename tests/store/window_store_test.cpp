// The window's "Change mac" with STORE= in ipcamera.ini: the address comes from the line's
// shared store (a PostgreSQL cluster of the test's own), the file's counter is left alone, and a
// store that cannot be reached sends the camera nothing.
#include <gtest/gtest.h>

#include "ops/settings.h"
#include "base/ini_file.h"
#include "fake_surface.h"
#include "panel_test_support.h"
#include "panels/address_assignment.h"
#include "panels/network_panel.h"
#include "pg_cluster.h"
#include "privileged_tests.h"

namespace lv {
namespace {

using namespace netctl;

class WindowStoreTest : public test::PanelTest {
protected:
    void SetUp() override
    {
        test::PanelTest::SetUp();
        cluster = std::make_unique<test::PgCluster>();
        LV_SKIP_UNLESS_PRIVILEGED(cluster->missing());
        view.declare(kStatus, "Connected");
        panel.OnCreate(view, TestContext());
        opened = true;
    }
    void TearDown() override
    {
        if (opened)
            panel.OnDestroy();
        test::PanelTest::TearDown();
    }

    std::unique_ptr<test::PgCluster> cluster;
    test::FakeSurface view;
    NetworkPanel panel;
    bool opened = false;
};

TEST_F(WindowStoreTest, ChangeMacTakesTheStoresCounterAndRefusesWithoutIt)
{
    config.writeIni("[NET]\nMAC=700\nMACSTEP=1\nSTORE=" + cluster->url() + "\n");
    TestContext().settings.g_mac = 700;
    UseConnectedCamera();
    view.setText(kMacStep, "1");
    ChangeMac(TestContext());
    EXPECT_EQ(camera().read(14), (std::vector<uint8_t>{2, 0, 5, 0, 0, 0, 14, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(view.text(kMac), "00-00-00-00-00-01");
    EXPECT_EQ(TestContext().settings.g_mac, 1);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(IniText(config.readIni()).value("NET", "MAC"), "700");   // the station's own, untouched

    ASSERT_TRUE(cluster->Stop());
    ChangeMac(TestContext());
    EXPECT_TRUE(camera().silent());
    ASSERT_EQ(messages.texts().size(), 1u);
    const std::string text = messages.texts()[0];
    EXPECT_EQ(text.rfind("The MAC address was not changed: the store " + cluster->url() + " cannot be reached (", 0), 0u)
        << text;
    EXPECT_EQ(text.substr(text.size() - 34), "). Nothing was sent to the camera.") << text;
    EXPECT_EQ(view.text(kMac), "00-00-00-00-00-01");
}

}  // namespace
}  // namespace lv
