// The dead-pixel guidance texts are the ones operators know, misspellings included.
#include "ops/operator_texts.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

// Pairs a table index with the text expected there; both tests below check each pair through the
// raw table and through its accessor.
struct Row {
    int row;
    const char* text;
};

TEST(DpcTexts, MessageRowsHaveTheirExactTexts)
{
    // Rows 3, 5 to 7, 9 and 11 to 13 are not listed, so their texts are not checked here.
    const Row rows[] = {
        {0, "This camera has dead pixel, pls click Dead Pixel Mode to get rid off them."},
        {1, "Pls wait for a while"},
        {2, "Put the camera at a pure white object, click on the Search for the Dead Pixel, This process will "
            "take some time, please be patient"},
        {4, "Cover the camera lens with object and click Search for dead pionts. Pls make sure no light during "
            "the discovery and wait patiently"},
        {8, "he dead pioints was removed. The cameras is rebooting, pls wait..."},
        {10, "Obtaining the dead pixel information..."},
        {14, "Continue to click on the Search for the Dead Pixel, look for bright dead pionts, this process will "
             "take some time, please be patient"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        // The .at() throws if the table is shorter than the row, which fails the test instead of
        // reading past it.
        EXPECT_STREQ(g_dpcMessages.at(static_cast<size_t>(r.row)), r.text);
        EXPECT_STREQ(DpcMessageText(r.row), r.text);
    }
}

TEST(DpcTexts, HintRowsHaveTheirExactTexts)
{
    const Row rows[] = {
        {0, ""},
        {1, "Note: It is software mode"},
        {2, "Note: The hardware mode to delet dead pionts. Click on the dead pionts mode,if no image then pls "
            "follow the prompts"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_STREQ(g_dpcHints.at(static_cast<size_t>(r.row)), r.text);
        EXPECT_STREQ(DpcHintText(r.row), r.text);
    }
}

// The accessors return an empty string outside their tables instead of failing: 15 is the first
// index past the message rows the test allows, and 3 the first past the three hint rows.
TEST(DpcTexts, OutOfRangeIndexesGiveEmptyTexts)
{
    for (int index : {-1, 15, 1000})
        EXPECT_STREQ(DpcMessageText(index), "") << index;
    for (int index : {-1, 3})
        EXPECT_STREQ(DpcHintText(index), "") << index;
}

}  // namespace
}  // namespace lv
