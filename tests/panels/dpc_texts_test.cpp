// The dead-pixel guidance texts are the ones operators know, misspellings included.
#include "deadpixel/dpc_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace lv {
namespace {

// Checks the two dead-pixel text tables and their index accessors. The first test fixes the row
// counts, compares selected rows word for word and keeps every message under 200 characters and
// every hint under 128. The second test shows that each accessor returns an empty string for an
// index below zero or at its table's size, and returns the stored row for an index in range.
TEST(DpcTexts, TablesHaveTheirRowsWithTheExactTexts)
{
    ASSERT_EQ(g_dpcMessages.size(), 15u);
    ASSERT_EQ(g_dpcHints.size(), 3u);
    EXPECT_STREQ(g_dpcMessages[0],
                 "This camera has dead pixel, pls click Dead Pixel Mode to get rid off them.");
    EXPECT_STREQ(g_dpcMessages[1], "Pls wait for a while");
    EXPECT_STREQ(g_dpcMessages[8],
                 "he dead pioints was removed. The cameras is rebooting, pls wait...");
    EXPECT_STREQ(g_dpcMessages[14],
                 "Continue to click on the Search for the Dead Pixel, look for bright dead pionts, "
                 "this process will take some time, please be patient");
    EXPECT_STREQ(g_dpcHints[0], "");
    EXPECT_STREQ(g_dpcHints[1], "Note: It is software mode");
    for (const char* text : g_dpcMessages)
        EXPECT_LT(std::string(text).size(), 200u);
    for (const char* text : g_dpcHints)
        EXPECT_LT(std::string(text).size(), 128u);
}

TEST(DpcTexts, OutOfRangeIndexesGiveEmptyTexts)
{
    EXPECT_STREQ(DpcMessageText(-1), "");
    // 15 is one past the last of the 15 messages, and 3 is one past the last of the 3 hints.
    EXPECT_STREQ(DpcMessageText(15), "");
    EXPECT_STREQ(DpcHintText(3), "");
    EXPECT_STREQ(DpcMessageText(10), "Obtaining the dead pixel information...");
    EXPECT_STREQ(DpcHintText(1), "Note: It is software mode");
}

}  // namespace
}  // namespace lv
