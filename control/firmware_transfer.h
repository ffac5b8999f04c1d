#pragma once
// What a firmware transfer of the control connection reports, and what its caller gives it. The
// transfers themselves are operations of CIPCameraControl (Upgrade, UpgradeYT); they run on a
// job's thread, show nothing, and tell their caller how they ended.

#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"
#include "base/stoppable_wait.h"

namespace lv {

enum class UpgradeFailure {
    kNotConnected,   // the control connection is not open; nothing sent
    kCannotOpen,     // the file cannot be opened; nothing sent
    kDamaged,        // the sizes do not add up to the file's length; nothing sent
    kThreeSizes,     // a header of three sizes; nothing sent
    kTooLarge,       // an image needs more data messages than the sequence numbers allow; nothing sent
    kReadFailed,     // the file ended or failed before its image did (it changed meanwhile)
    kSendFailed,     // the connection failed or was ended on this side mid-image; no closing message
    kStopped,        // the caller stopped it; the connection was ended, no closing message went out
    kCameraClosed,   // the camera closed or reset the connection mid-image
    kCameraStalled,  // the camera took no data for the send time-out mid-image
};

// "damaged", "connection lost", ... as an error line names it.
const char* UpgradeFailureText(UpgradeFailure failure);

// A transfer that began and did not end: the camera holds part of an image (it was cut short
// by something else than the caller's stop).
bool CutShort(UpgradeFailure failure);

struct UpgradeSent {
    uint64_t imageBytes = 0;   // image bytes sent, headers not counted
    uint32_t messages = 0;     // data and closing messages sent
};

using UpgradeResult = Result<UpgradeSent, UpgradeFailure>;

struct TransferHooks {
    // Looked at before every data message; false ends the transfer (kStopped).
    KeepGoing keepGoing;
    // Percent of the file sent, on the transfer's thread, each time it changes.
    std::function<void(int percent)> progress;
    // The file is open and checked; nothing has been sent yet.
    std::function<void()> started;
};

}  // namespace lv
