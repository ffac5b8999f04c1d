#include "control/camera_control.h"

#include "app/operator_messages.h"
#include "app/socket.h"
#include "app/trace.h"

namespace lv {

CIPCameraControl::CIPCameraControl(std::string ip, uint16_t port)
    : m_szIP(std::move(ip)), m_nPort(port)
{
}

CIPCameraControl::~CIPCameraControl()
{
    CloseSocket(m_Sock.exchange(kNoSocket));
}

int CIPCameraControl::OpenSocket()
{
    if (m_szIP == "0.0.0.0")
        return -1;
    int sock = ConnectTcp(m_szIP, m_nPort);
    if (sock < 0)
        return -1;
    CloseSocket(m_Sock.exchange(sock));
    m_bConnected = 1;
    return 0;
}

int CIPCameraControl::Send(const ControlMessage& message, bool showWhenNotConnected)
{
    if (!m_bConnected) {
        if (showWhenNotConnected)
            ShowMessage(kNotConnectedMessage);
        return -1;
    }
    return SendOnce(m_Sock, message.bytes.data(), message.size) > 0 ? 0 : -1;
}

int CIPCameraControl::ControlCam(uint16_t code)
{
    if (!m_bConnected)
        return -1;
    const ControlMessage m = BuildBare(kClassCamera, code);
    const int sock = m_Sock;
    const long ret = SendOnce(sock, m.bytes.data(), m.size);
    const int error = ret > 0 ? 0 : LastSocketError();
    Trace("ControlCam m_Sock = %d ret = %ld len = %zu error = %d\n", sock, ret, m.size, error);
    return ret > 0 ? 0 : -1;
}

int CIPCameraControl::ControlCamValue(uint16_t code, int32_t value)
{
    return Send(BuildValue(kClassCamera, code, value), false);
}

int CIPCameraControl::AutoWhiteBalance(uint16_t param)
{
    return Send(BuildBare(kClassCamera, 108, param), true);
}

int CIPCameraControl::Reboot() { return Send(BuildBare(kClassCamera, 42), true); }

int CIPCameraControl::SetDropFrame(int32_t value)
{
    if (!m_bConnected) {
        ShowMessage(kNotConnectedMessage);
        return -1;
    }
    Trace("value = %d\n", value);
    return Send(BuildValue(kClassCamera, 46, value), true);
}

int CIPCameraControl::SetVideoFormat(int flag) { return Send(BuildVideoFormat(flag), false); }

int CIPCameraControl::ControlYT(uint16_t code) { return Send(BuildBare(kClassHead, code), false); }

int CIPCameraControl::ControlYTData(uint16_t code, std::span<const uint8_t, kYTDataSize> block)
{
    return Send(BuildYTData(code, block), true);
}

int CIPCameraControl::SetIP(const std::array<uint8_t, 4>& octets)
{
    return Send(BuildSetIP(octets), false);
}

int CIPCameraControl::SetMAC(const std::array<uint8_t, 6>& displayed)
{
    return Send(BuildSetMAC(displayed), false);
}

}  // namespace lv
