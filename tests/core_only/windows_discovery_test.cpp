// Discovery on Windows without Npcap, as under Wine: the capture library is looked for where
// Npcap installs it, its absence is said in Npcap's name, and the adapters carry the device
// names Npcap opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "discovery/adapters.h"
#include "discovery/camera_search.h"
#include "discovery/capture_library.h"
#include "platform/library.h"

namespace lv {
namespace {

TEST(WindowsDiscovery, AMissingCaptureLibraryIsNamedNpcap)
{
    std::string why;
    EXPECT_EQ(OpenCaptureLibrary({"lumivane-no-such-capture.dll"}, why), nullptr);
    EXPECT_EQ(why, "Npcap is not installed");
    EXPECT_STREQ(DiscoveryStatusText(DiscoveryStatus::kNoCaptureLibrary),
                 "camera search needs Npcap, which is not installed");
}

TEST(WindowsDiscovery, TheCaptureLibraryIsLookedForInNpcapsFolder)
{
    const auto names = platform::CaptureLibraryNames();
    EXPECT_NE(names[0].find("\\Npcap\\wpcap.dll"), std::string::npos) << names[0];
    EXPECT_TRUE(std::filesystem::path(names[0]).is_absolute()) << names[0];
    if (std::filesystem::exists(names[0]) || std::filesystem::exists(names[1]))
        GTEST_SKIP() << "Npcap is installed";
    EXPECT_EQ(LoadCaptureLibrary(), nullptr);
}

TEST(WindowsDiscovery, AdaptersAreNamedAsNpcapOpensThem)
{
    AdapterTable table;
    EnumerateAdapters(table);
    for (int i = 0; i < table.stored(); ++i)
        EXPECT_EQ(table.records[i].name.rfind("\\Device\\NPF_{", 0), 0u) << table.records[i].name;
}

}  // namespace
}  // namespace lv
