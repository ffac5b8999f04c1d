#include "control/head_progress.h"

#include "app/base/trace.h"

namespace lv {

namespace {
constexpr uint16_t kHeadUpgradeProgress = 104;
}  // namespace

QueryResult<int> CIPCameraControl::GetYTUpgradeProgress()
{
    std::array<uint8_t, kProgressReplySize> reply{};
    Exchange ex;
    ex.request = BuildBare(kClassHead, kHeadUpgradeProgress);
    ex.reply = reply.data();
    ex.replySize = reply.size();
    ex.closeOnNoReply = true;
    const QueryResult<ReplyInfo> outcome = RunExchange(ex);
    if (!outcome) {
        // The camera's protocol ends the connection when the progress cannot be asked either.
        if (outcome.failure() == QueryFailure::kSendFailed)
            ShutdownSocket();
        return outcome.failure();
    }
    // Bytes that do not name 0:104 are not the head's progress: taken as a percentage, noise
    // could read as 100 and announce an upgrade that never finished. The watch ends as it
    // does when the receive fails.
    const std::span<const uint8_t> received(reply.data(), outcome->received);
    if (const auto header = DecodeControlHeader(received);
        header && (header->msgClass != kClassHead || header->cmd != kHeadUpgradeProgress)) {
        ShutdownSocket();
        return QueryFailure::kWrongReply;
    }
    return HeadUpgradePercent(received);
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
