/*
 * Defines the dead-pixel message and hint tables and turns indexes, upgrade ends and operation
 * results into the operator's words. The index lookups check bounds, and the upgrade texts are all
 * built by UpdatingFailedText.
 */
#include "ops/operator_texts.h"

namespace lv {

// DpcProcedure's row constants index this array, so inserting or moving a text changes what each
// step shows.
const std::array<const char*, kDpcMessageCount> g_dpcMessages = {
    "This camera has dead pixel, pls click Dead Pixel Mode to get rid off them.",
    "Pls wait for a while",
    "Put the camera at a pure white object, click on the Search for the Dead Pixel, This process "
    "will take some time, please be patient",
    "Search for dark dead pixel...",
    "Cover the camera lens with object and click Search for dead pionts. Pls make sure no light "
    "during the discovery and wait patiently",
    "Searching for the dead pionts",
    "It is been completed, pls wait...",
    "The whole process finished,if not removed, please click Delet the dead pixel",
    "he dead pioints was removed. The cameras is rebooting, pls wait...",
    "Delet the dead pixel using software. Pls click Search for the Dead Pixel",
    "Obtaining the dead pixel information...",
    "Dead pixel exceed the maximum processing number",
    "No more light, pls switch to more brighten area",
    "Too bright, pls change to dark area",
    "Continue to click on the Search for the Dead Pixel, look for bright dead pionts, this "
    "process will take some time, please be patient",
};

const std::array<const char*, kDpcHintCount> g_dpcHints = {
    "",
    "Note: It is software mode",
    "Note: The hardware mode to delet dead pionts. Click on the dead pionts mode,if no image then "
    "pls follow the prompts",
};

const char* DpcMessageText(int index)
{
    // An index of 15 or -1 falls outside the 15 rows and yields an empty string.
    return index >= 0 && index < kDpcMessageCount ? g_dpcMessages[index] : "";
}

const char* DpcHintText(int index)
{
    return index >= 0 && index < kDpcHintCount ? g_dpcHints[index] : "";
}

std::string UpdatingFailedText(int percent, std::string_view reason)
{
    return "Updating failed at " + std::to_string(percent) + " %: " + std::string(reason);
}

std::string UpdatingFailedText(int percent, UpgradeFailure failure)
{
    return UpdatingFailedText(percent, UpgradeFailureText(failure));
}

std::string HeadUpgradeText(const HeadUpgradeEvent& event)
{
    switch (event.end) {
    // Completion ignores the percent; only a transfer cut short names its own failure.
    case HeadUpgradeEvent::End::kCompleted: return std::string(kUpdatingCompleted);
    case HeadUpgradeEvent::End::kTransferCutShort: return UpdatingFailedText(event.percent, event.failure);
    case HeadUpgradeEvent::End::kWatchCutShort: break;
    }
    return UpdatingFailedText(event.percent, kHeadWatchEnded);
}

std::string_view OperationFailureText(ops::OpResult result)
{
    switch (result) {
    case ops::OpResult::kSent: return {};
    // A missing session and a closed connection read the same to the operator.
    case ops::OpResult::kNoConnection:
    case ops::OpResult::kNotConnected: return "control connection not open";
    // kSendFailed, and any value outside the enumerators, reaches the generic text below.
    case ops::OpResult::kSendFailed: break;
    }
    return "the command could not be sent";
}

}  // namespace lv
