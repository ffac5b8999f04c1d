// The dead-pixel exchanges of the control connection: the state query that ends every connect
// (1:74), and the search steps the camera answers (1:50).
#include <array>

#include "control/camera_control.h"
#include "ops/camera_commands.h"

namespace lv {

DpcReading CIPCameraControl::ReadDpcInfo(const DpcRead& read)
{
    // Starts zeroed: whatever part of the reply does not come reads as zeros.
    std::array<uint8_t, kDpcReplySize> reply{};
    Exchange ex;
    ex.request = BuildBare(kClassCamera, read.code);
    ex.reply = reply.data();
    ex.replySize = reply.size();
    // Received until all 32 bytes are in, however many pieces the network makes of them.
    ex.read = ReplyRead::kRecord;
    ex.needsConnected = read.needsConnected;
    ex.timeoutMs = read.timeoutMs;
    ex.timeoutMustBeSet = read.timeoutMustBeSet;
    const QueryResult<ReplyInfo> outcome = RunExchange(ex);

    DpcReading reading;
    // The status is taken from what arrived whether or not all of it did.
    reading.info = ParseDpcInfo(reply);
    if (outcome)
        reading.timeoutRestored = outcome->timeoutRestored;
    else
        reading.failure = outcome.failure();
    return reading;
}

DpcQueryOutcome CIPCameraControl::DpcProcess()
{
    m_link.OnDpcQuery(DpcQueryOutcome{});
    DpcRead read;
    read.code = cmd::kDpcStatus.code;
    // The worker has just opened the socket; a stream drop that marked the connection down
    // meanwhile does not stop this answer, which the next connect asks for again anyway.
    read.needsConnected = false;
    const DpcReading reading = ReadDpcInfo(read);

    DpcQueryOutcome outcome;
    outcome.info = reading.info;
    if (reading.failure == QueryFailure::kSendFailed || reading.failure == QueryFailure::kNotConnected) {
        // The connection is useless: sends fail from now on until the next connect.
        ShutdownSocket();
        outcome.stage = DpcQueryOutcome::Stage::kNotSent;
    } else if (reading.failure) {
        outcome.stage = DpcQueryOutcome::Stage::kNoAnswer;
    } else {
        outcome.stage = DpcQueryOutcome::Stage::kAnswered;
    }
    m_link.OnDpcQuery(outcome);
    return outcome;
}

}  // namespace lv
