#pragma once
// What a firmware transfer of the control connection reports, and what its caller gives it. The
// transfers themselves are operations of CIPCameraControl (Upgrade, UpgradeYT); they run on a
// job's thread, show nothing, and tell their caller how they ended.

#include <cstdint>
#include <functional>

#include "app/base/result.h"
#include "app/base/stoppable_wait.h"

namespace lv {

enum class UpgradeFailure {
    kNotConnected,   // the control connection is not open; nothing sent
    kCannotOpen,     // the file cannot be opened; nothing sent
    kDamaged,        // the sizes do not add up to the file's length; nothing sent
    kThreeSizes,     // a header of three sizes; nothing sent
    kTooLarge,       // an image needs more data messages than the sequence numbers allow; nothing sent
    kReadFailed,     // the file ended or failed before its image did (it changed meanwhile)
    kSendFailed,     // the connection failed or ended mid-image; no closing message went out
    kStopped,        // the caller stopped it; the connection was ended, no closing message went out
};

// What the operator is shown when either transfer has reached its end.
inline constexpr char kUpdatingCompleted[] = "Updating completed!";

// "damaged", "connection lost", ... as an error line names it.
const char* UpgradeFailureText(UpgradeFailure failure);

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
