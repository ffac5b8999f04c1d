// The queries of the control connection whose replies the client reads: head version (0:101),
// lens correction (0:100) and the PTZ information record (0:32).
#include <cstdio>
#include <cstring>

#include "base/trace.h"
#include "control/camera_control.h"
#include "ops/camera_commands.h"

namespace lv {

QueryResult<std::string> CIPCameraControl::GetYTVersion()
{
    // Header, major and minor as signed bytes, two bytes nobody reads. A short reply is used as
    // far as it goes: the rest reads as zeros.
    std::array<uint8_t, kHeadVersionReplySize> reply{};
    Exchange ex;
    ex.request = BuildBare(cmd::kGetHeadVersion);
    ex.reply = reply.data();
    ex.replySize = reply.size();
    ex.needsConnected = false;   // asked after a head upgrade too, whatever the flag says
    ex.closeOnNoReply = true;
    const QueryResult<ReplyInfo> outcome = RunExchange(ex);
    if (!outcome)
        return outcome.failure();
    Trace("GetYTVersion ret = %d\n", static_cast<int>(outcome->received));
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d", static_cast<int8_t>(reply[8]), static_cast<int8_t>(reply[9]));
    {
        std::lock_guard lock(m_dataMutex);
        m_szYTVersion = text;
    }
    m_link.OnHeadVersion(text);
    return std::string(text);
}

std::string CIPCameraControl::YTVersion() const
{
    std::lock_guard lock(m_dataMutex);
    return m_szYTVersion;
}

QueryResult<LensCorrection> CIPCameraControl::AdjustZoom()
{
    std::array<uint8_t, kLensReplySize> reply{};
    Exchange ex;
    ex.request = BuildBare(cmd::kLensCorrection);
    ex.reply = reply.data();
    ex.replySize = reply.size();
    ex.timeoutMs = m_timeouts.lensMs;   // the camera needs time to measure
    ex.restoreMs = m_timeouts.recvMs;
    ex.closedIsNoReply = false;      // nothing arrived: nothing to show
    const QueryResult<ReplyInfo> outcome = RunExchange(ex);
    if (!outcome) {
        if (outcome.failure() == QueryFailure::kNoReply)
            Trace("ret = %d\n", -1);
        return outcome.failure();
    }
    Trace("ret = %d\n", static_cast<int>(outcome->received));
    LensCorrection lens;
    lens.complete = outcome->received == kLensReplySize;
    if (lens.complete) {
        lens.value = static_cast<int32_t>(GetU32(reply.data()));
        lens.state = static_cast<int32_t>(GetU32(reply.data() + 4));
    }
    return lens;
}

QueryResult<std::shared_ptr<const PtzRecord>> CIPCameraControl::GetPTZInfo()
{
    auto record = std::make_shared<PtzRecord>();
    Exchange ex;
    ex.request = BuildBare(cmd::kGetPtzInfo);
    ex.reply = record->data();
    ex.replySize = record->size();
    // The record comes in as many pieces as the network makes of it.
    ex.read = ReplyRead::kRecord;
    const QueryResult<ReplyInfo> outcome = RunExchange(ex);
    if (!outcome)
        return outcome.failure();
    std::shared_ptr<const PtzRecord> whole = std::move(record);
    {
        std::lock_guard lock(m_dataMutex);
        m_pPTZData = whole;
    }
    return whole;
}

std::shared_ptr<const PtzRecord> CIPCameraControl::LastPTZInfo() const
{
    std::lock_guard lock(m_dataMutex);
    return m_pPTZData;
}

}  // namespace lv
