// The queries of the control connection whose replies the client reads: head version (0:101),
// lens correction (0:100) and the PTZ information record (0:32).
#include <cstdio>
#include <cstring>

#include "app/context.h"
#include "app/operator_messages.h"
#include "app/base/trace.h"
#include "control/camera_control.h"

namespace lv {

namespace {
// PTZ panel controls the replies are shown in.
constexpr int kHeadVersionLabel = 1257;
constexpr int kLensValueEdit = 1237;

constexpr uint16_t kGetPtzInfo = 32;
constexpr uint16_t kLensCorrection = 100;
constexpr uint16_t kGetHeadVersion = 101;
}  // namespace

int CIPCameraControl::GetYTVersion()
{
    auto exchange = LockExchange();
    if (!m_Sock.IsOpen())
        return -1;
    if (SendMessage(BuildBare(kClassHead, kGetHeadVersion)) <= 0)
        return -1;
    // Header, major and minor as signed bytes, two bytes nobody reads. A short reply is used as
    // far as it goes: the rest reads as zeros.
    std::array<uint8_t, kHeadVersionReplySize> reply{};
    const long n = ReceiveReply(reply.data(), reply.size());
    if (n <= 0) {
        m_Sock.Shutdown();
        return -1;
    }
    Trace("GetYTVersion ret = %d\n", static_cast<int>(n));
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d", static_cast<int8_t>(reply[8]), static_cast<int8_t>(reply[9]));
    {
        std::lock_guard lock(m_textMutex);
        m_szYTVersion = text;
    }
    PostToPanel(g_ptzPanel, [version = std::string(text)](ControlSurface& panel) {
        panel.setText(kHeadVersionLabel, version);
    });
    return 0;
}

std::string CIPCameraControl::YTVersion() const
{
    std::lock_guard lock(m_textMutex);
    return m_szYTVersion;
}

int CIPCameraControl::AdjustZoom()
{
    if (!m_bConnected) {
        ShowMessage(kNotConnectedMessage);
        return -1;
    }
    auto exchange = LockExchange();
    SetRecvTimeoutMs(kLensTimeoutMs);
    if (SendMessage(BuildBare(kClassHead, kLensCorrection)) <= 0)
        return -1;
    std::array<uint8_t, kLensReplySize> reply{};
    const long n = ReceiveReply(reply.data(), reply.size());
    Trace("ret = %d\n", static_cast<int>(n));
    if (n < 0) {
        ShowMessage("recv adjust zoom failed", "");
        return -1;
    }
    if (n == static_cast<long>(kLensReplySize)) {
        const auto value = static_cast<int32_t>(GetU32(reply.data()));
        const auto state = static_cast<int32_t>(GetU32(reply.data() + 4));
        PostToPanel(g_ptzPanel, [text = std::to_string(value)](ControlSurface& panel) {
            panel.setText(kLensValueEdit, text);
        });
        switch (state) {
        case -1: ShowMessage("Gasket thicker", "Warning"); break;
        case 1: ShowMessage("Gasket thinner", "Warning"); break;
        case 0: ShowMessage("Corrected to normal", "Warning"); break;
        default: ShowMessage("Receive error, to confirm the control is connected or not!", "Error"); break;
        }
    }
    SetRecvTimeoutMs(kRecvTimeoutMs);
    return 0;
}

int CIPCameraControl::GetPTZInfo()
{
    if (!m_bConnected) {
        ShowMessage(kNotConnectedMessage);
        return -1;
    }
    auto exchange = LockExchange();
    if (SendMessage(BuildBare(kClassHead, kGetPtzInfo)) <= 0)
        return -1;
    if (!m_pPTZData)
        m_pPTZData = std::make_unique<std::array<uint8_t, kPtzRecordSize>>();
    m_bPTZValid = false;
    // The record comes in as many pieces as the network makes of it.
    const long n = ReceiveRecord(m_pPTZData->data(), m_pPTZData->size());
    if (n != static_cast<long>(kPtzRecordSize))
        return -1;
    m_bPTZValid = true;
    return 0;
}

bool CIPCameraControl::CopyPTZData(std::span<uint8_t, kPtzRecordSize> out) const
{
    auto exchange = LockExchange();
    if (!m_pPTZData || !m_bPTZValid)
        return false;
    std::memcpy(out.data(), m_pPTZData->data(), kPtzRecordSize);
    return true;
}

}  // namespace lv
