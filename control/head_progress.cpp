#include "control/head_progress.h"

#include <optional>

#include "base/trace.h"
#include "ops/camera_commands.h"

namespace lv {

QueryResult<int> CIPCameraControl::GetYTUpgradeProgress()
{
    std::array<uint8_t, kProgressReplySize> reply{};
    Exchange ex;
    ex.request = BuildBare(cmd::kHeadUpgradeProgress);
    ex.reply = reply.data();
    ex.replySize = reply.size();
    ex.closeOnNoReply = true;
    // Nothing else on this connection is answered while the head takes its firmware: bytes
    // already waiting are the late rest of an earlier reply, and read as the start of this one
    // they would put any four bytes where the percentage belongs.
    ex.discardWaiting = true;
    const QueryResult<ReplyInfo> outcome = RunExchange(ex);
    if (!outcome) {
        // The camera's protocol ends the connection when the progress cannot be asked either.
        if (outcome.failure() == QueryFailure::kSendFailed)
            ShutdownSocket();
        return outcome.failure();
    }
    // The header says nothing (cameras fill it as they like); the body is judged. Four bytes
    // that are no percentage are not the head's progress: noise could read as 100 and announce
    // an upgrade that never finished. The watch ends as it does when the receive fails.
    const std::optional<int> percent = HeadUpgradePercent({reply.data(), outcome->received});
    if (!percent) {
        ShutdownSocket();
        return QueryFailure::kNotAPercentage;
    }
    return *percent;
}

HeadWatchEnd WatchHeadProgress(CIPCameraControl& control, const KeepGoing& keepGoing,
                               const std::function<void(int)>& percent)
{
    // The watch asks on the connection it began on, for as long as that one lives: a stream
    // that drops while the caller holds the connection changes nothing. Without a hold the drop
    // marks the connection down, and the next query ends the watch; a connection opened in its
    // place ends it too, before a query could go out on it.
    const uint64_t connection = control.ConnectionNumber();
    const KeepGoing going = [&] {
        return control.m_bRun && control.ConnectionNumber() == connection && (!keepGoing || keepGoing());
    };
    for (;;) {
        if (!going())
            return control.m_bRun && control.ConnectionNumber() == connection ? HeadWatchEnd::kStopped
                                                                             : HeadWatchEnd::kConnectionEnded;
        const QueryResult<int> reply = control.GetYTUpgradeProgress();
        if (!reply)
            return HeadWatchEnd::kConnectionEnded;
        Trace("percent = %d\n", reply.value());
        if (percent)
            percent(reply.value());
        if (reply.value() >= 100)
            return HeadWatchEnd::kCompleted;
        SleepWhile(kHeadProgressPollMs, going);
    }
}

}  // namespace lv
