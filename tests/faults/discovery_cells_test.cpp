// The discovery row of the fault matrix: "Search camera ip" against each fault the simulated
// camera offers. Whatever the camera does, the search ends, the window keeps running its queue,
// nothing but the real camera is ever listed, and the next search finds the camera.
#include <gtest/gtest.h>

#include <cstdio>

#include "discovery_cell.h"

namespace lv::test {
namespace {

TEST(DiscoveryFaults, EachFaultEndsWithoutBogusCamerasAndTheNextSearchWorks)
{
    if (const std::string why = DiscoveryCellsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const struct {
        CameraFault fault;
        bool applies;
        bool found;   // the fault leaves an answer that names the camera whole
    } cases[] = {
        {CameraFault::kCloseMidReply, true, false},  {CameraFault::kSilence, true, false},
        {CameraFault::kGarbage, true, false},        {CameraFault::kSplitReplies, true, false},
        {CameraFault::kWithheldReply, false, false}, {CameraFault::kRebootMidOperation, false, false},
        {CameraFault::kRefusal, true, false},
    };
    static_assert(std::size(cases) == kAllCameraFaults.size());
    for (const auto& c : cases) {
        const std::string name(FaultName(c.fault));
        SCOPED_TRACE(name);
        const CellResult cell = RunDiscoveryCell(c.fault);
        std::printf("%-16s %s | ended %d, succeeded %d, window live %d, next search %d\n", name.c_str(),
                    cell.outcome.c_str(), cell.ended, cell.succeeded, cell.windowLive, cell.nextWorks);
        EXPECT_EQ(cell.applies, c.applies);
        if (!c.applies)
            continue;
        EXPECT_TRUE(cell.ended);
        EXPECT_EQ(cell.succeeded, c.found);
        EXPECT_EQ(cell.outcome, c.found ? "found 1: 192.168.1.201 00-00-12-34-56-01" : "found 0");
        EXPECT_TRUE(cell.windowLive);
        EXPECT_TRUE(cell.nextWorks);
    }
}

}  // namespace
}  // namespace lv::test
