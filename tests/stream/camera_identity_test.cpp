// The identity bytes of the hello: table rows, texts and capability flags.
#include "stream/camera_identity.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lv {
namespace {

struct IdentityCase {
    std::array<uint8_t, 4> bytes;
    const char* version;
    const char* description;
    bool irCut, irLed, ptz;
};

// Each case goes through DescribeCamera. The version is the four bytes in decimal, joined by dots.
// The description is the kernel, sensor and type names joined by dots, with "Unknown" for any code
// the tables lack. For example, {5, 99, 2, 9} has kernel 5 and sensor 99 unlisted, and type 2
// picks "Box or dome camera". The fourth byte shows only in the version text.
TEST(CameraIdentity, TextsAndFlagsFollowTheTables)
{
    const IdentityCase cases[] = {
        {{8, 4, 3, 1}, "8.4.3.1", "DM365 release version.MT9M034.High speed dome", true, false, true},
        {{8, 4, 43, 0}, "8.4.43.0", "DM365 release version.MT9M034.IR bullet or dome", true, true, false},
        {{86, 97, 21, 2}, "86.97.21.2", "ONVIF.OV9715.Box camera with IR-cut", true, false, false},
        {{5, 99, 2, 9}, "5.99.2.9", "Unknown.Unknown.Box or dome camera", false, false, false},
        {{106, 3, 30, 1}, "106.3.30.1", "DM355 Old debug version.MT9M033.Unknown", false, false, false},
        {{109, 2, 39, 255}, "109.2.39.255", "WDR debug version.AR0331.IR high speed dome", true, true, true},
        {{7, 40, 36, 1}, "7.40.36.1", "DM355 New release version.MT9M0130.All-in-one camera", true, false, true},
        {{181, 21, 35, 1}, "181.21.35.1", "ONVIF.MT9M021.Constant speed dome 18xPWM", true, false, true},
        {{0, 0, 0, 0}, "0.0.0.0", "Unknown.Unknown.Unknown", false, false, false},
    };
    for (const IdentityCase& c : cases) {
        // Labels each failure with the expected version, so the failing row is named.
        SCOPED_TRACE(c.version);
        const CameraIdentity id = DescribeCamera(c.bytes);
        EXPECT_EQ(id.version, c.version);
        EXPECT_EQ(id.description, c.description);
        EXPECT_EQ(id.caps.irCut, c.irCut);
        EXPECT_EQ(id.caps.irLed, c.irLed);
        EXPECT_EQ(id.caps.ptz, c.ptz);
    }
}

// Several codes may share a row: kernels 81, 181, 71, 171 and 86 all give row 9, and types 4 and
// 43 both give row 3. Row 0 is the answer for codes not listed, such as kernel 5, sensor 1 and
// types 30, 37 and 38.
TEST(CameraIdentity, EveryListedCodeFindsItsRow)
{
    const std::pair<int, int> kernels[] = {{6, 1}, {106, 2}, {7, 3}, {107, 4}, {8, 5}, {108, 6}, {9, 7},
                                           {109, 8}, {81, 9}, {181, 9}, {71, 9}, {171, 9}, {86, 9}, {5, 0}};
    for (auto [code, row] : kernels)
        EXPECT_EQ(KernelIndex(static_cast<uint8_t>(code)), row) << code;
    const std::pair<int, int> sensors[] = {{3, 1}, {4, 2}, {97, 3}, {27, 4}, {21, 5}, {40, 6}, {2, 7}, {1, 0}};
    for (auto [code, row] : sensors)
        EXPECT_EQ(SensorIndex(static_cast<uint8_t>(code)), row) << code;
    const std::pair<int, int> types[] = {{2, 1}, {3, 2}, {4, 3}, {43, 3}, {21, 4}, {31, 5}, {32, 6}, {33, 7},
                                         {34, 8}, {35, 9}, {36, 10}, {39, 11}, {30, 0}, {37, 0}, {38, 0}};
    for (auto [code, row] : types)
        EXPECT_EQ(CamTypeIndex(static_cast<uint8_t>(code)), row) << code;
}

// Each row is a fixed char array. Bounding strnlen by sizeof row and requiring it to stay below
// that size proves every name keeps its terminator inside its slot.
TEST(CameraIdentity, TableRowsFitTheirSlots)
{
    for (const auto& row : g_szKernelName)
        EXPECT_LT(strnlen(row, sizeof row), sizeof row);
    for (const auto& row : g_szSensorName)
        EXPECT_LT(strnlen(row, sizeof row), sizeof row);
    for (const auto& row : g_szCamTypeName)
        EXPECT_LT(strnlen(row, sizeof row), sizeof row);
    // Row 9 is compared whole, so a slot too short for this name would show up as a truncated
    // string.
    EXPECT_STREQ(g_szCamTypeName[9], "Constant speed dome 18xPWM");
}

// Only the three listed widths have indexes 0 to 2; any other width, zero included, gives -1.
TEST(CameraIdentity, ResolutionIndexByWidth)
{
    EXPECT_EQ(ResolutionIndexForWidth(1920), 0);
    EXPECT_EQ(ResolutionIndexForWidth(1280), 1);
    EXPECT_EQ(ResolutionIndexForWidth(960), 2);
    EXPECT_EQ(ResolutionIndexForWidth(1024), -1);
    EXPECT_EQ(ResolutionIndexForWidth(0), -1);
}

}  // namespace
}  // namespace lv
