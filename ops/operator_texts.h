#pragma once
// The operator's texts that the window shows and lumivane-cli prints alike: the dead-pixel
// procedure's messages (the network panel's message box 1231) and hints (its light-font label
// 1252), the factory auto-setup's result lines and captions, and what a firmware upgrade ends
// with. The texts are what the factory operators know; they stay exactly as written,
// misspellings included. The device layer has none of them: it reports typed results and
// events, and the window and the tool turn those into these words.

#include <array>
#include <string>
#include <string_view>

#include "control/firmware_transfer.h"
#include "device/session_events.h"
#include "ops/camera_operations.h"

namespace lv {

// --- The dead-pixel procedure -------------------------------------------------------------
inline constexpr int kDpcMessageCount = 15;
inline constexpr int kDpcHintCount = 3;

// Selected by g_dpcMsgIndex; rows 3, 5 and 9 are never chosen by any step.
extern const std::array<const char*, kDpcMessageCount> g_dpcMessages;
// Selected by g_dpcHintIndex; row 0 is the empty hint.
extern const std::array<const char*, kDpcHintCount> g_dpcHints;

// The row for an index that may be out of range (a corrupt index shows nothing).
const char* DpcMessageText(int index);
const char* DpcHintText(int index);

// A search step whose receive time-out could not be set or put back (caption "Warning").
inline constexpr std::string_view kDpcTimeoutTrouble = "Set the data receiving timeout failed";

// --- The factory auto-setup: its result lines, as the summary shows them --------------------
namespace setuptext {
inline constexpr std::string_view kMacSucceed = "Set up the Mac succeed";
inline constexpr std::string_view kMacFailed = "Set up the Mac failed";
inline constexpr std::string_view kWithoutIrCut = "This camera without IR-cut";
inline constexpr std::string_view kIrSucceed = "IR set up successfully";
inline constexpr std::string_view kIrFailed = "IR set up failed";
inline constexpr std::string_view kLightsVerified = "Lights verified successfully";
inline constexpr std::string_view kLightsFailed = "Turn on the lights validation failed";
inline constexpr std::string_view kLightsCanceled = "Turn on the lights validation canceled";
inline constexpr std::string_view kHardwareSwitch = "Pure hardware switch IR-cut";
// A picture the test waited for never came (the camera stopped sending video).
inline constexpr std::string_view kNoPicture = "No picture from the camera";
inline constexpr std::string_view kCaptionError = "Set up error";
inline constexpr std::string_view kCaptionCorrect = "Set up correct";
}  // namespace setuptext

// --- Firmware upgrades --------------------------------------------------------------------
// Either transfer has reached its end (for the head: the head has reported 100 %).
inline constexpr std::string_view kUpdatingCompleted = "Updating completed!";
// Why a head upgrade whose file went out ended before the head reported 100 %.
inline constexpr std::string_view kHeadWatchEnded = "the connection ended before the head reported 100 %";

// What the operator is told of an upgrade cut short, with the percent its bar had reached:
// "Updating failed at 41 %: the camera closed the connection".
std::string UpdatingFailedText(int percent, std::string_view reason);
// The same for a transfer that ended with `failure` (UpgradeFailureText's words).
std::string UpdatingFailedText(int percent, UpgradeFailure failure);
// How a head upgrade ended, in the words above.
std::string HeadUpgradeText(const HeadUpgradeEvent& event);

// --- The tool's words for an operation that sent nothing ----------------------------------
// "control connection not open", "the command could not be sent"; empty for kSent.
std::string_view OperationFailureText(ops::OpResult result);

}  // namespace lv
