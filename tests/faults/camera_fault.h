#pragma once
// The ways the simulated camera misbehaves on demand, as the fault matrix names them.
#include <array>
#include <string>
#include <string_view>

namespace lv::test {

enum class CameraFault {
    kCloseMidReply,
    kSilence,
    kGarbage,
    kSplitReplies,
    kWithheldReply,
    kRebootMidOperation,
    kRefusal,
    kStreamDrops,   // the video stream drops twice in the middle of the operation
    kZeroHeaders,   // every reply's header is eight zero bytes
};

inline constexpr std::array kAllCameraFaults{
    CameraFault::kCloseMidReply, CameraFault::kSilence,       CameraFault::kGarbage,
    CameraFault::kSplitReplies,  CameraFault::kWithheldReply, CameraFault::kRebootMidOperation,
    CameraFault::kRefusal,       CameraFault::kStreamDrops,   CameraFault::kZeroHeaders,
};

constexpr std::string_view FaultName(CameraFault fault)
{
    switch (fault) {
    case CameraFault::kCloseMidReply: return "close mid-reply";
    case CameraFault::kSilence: return "silence";
    case CameraFault::kGarbage: return "garbage";
    case CameraFault::kSplitReplies: return "split replies";
    case CameraFault::kWithheldReply: return "withheld reply";
    case CameraFault::kRebootMidOperation: return "reboot mid-op";
    case CameraFault::kRefusal: return "refusal";
    case CameraFault::kStreamDrops: return "stream drops";
    case CameraFault::kZeroHeaders: return "zero headers";
    }
    return "?";
}

// What one operation did against one fault.
struct CellResult {
    bool applies = true;       // false: the fault cannot touch this operation ("n/a" in the table)
    bool ended = false;        // the operation ended within its bound
    bool succeeded = false;    // it reported success (only right where the fault left it whole)
    std::string outcome;       // what the operator saw: a message, a failed step, what was found
    bool windowLive = false;   // the UI thread kept running its queue while the operation ran
    bool nextWorks = false;    // the next Connect (for discovery: the next search) worked
};

}  // namespace lv::test
