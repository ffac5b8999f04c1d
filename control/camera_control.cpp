#include "control/camera_control.h"

#include <poll.h>

#include "app/operator_messages.h"
#include "app/net/socket.h"
#include "app/base/trace.h"
#include "app/base/stoppable_wait.h"

namespace lv {

CIPCameraControl::CIPCameraControl(std::string ip, uint16_t port)
    : m_szIP(std::move(ip)), m_nPort(port)
{
}

CIPCameraControl::~CIPCameraControl()
{
    m_Sock.Close();
    Trace("CIPCameraControl::~CIPCameraControl\n");
}

int CIPCameraControl::OpenSocket()
{
    if (m_szIP == "0.0.0.0")
        return -1;
    // A socket left from the last connection (the stream dropped and marked this one not
    // connected) is closed before another is opened.
    m_Sock.Close();
    const int sock = ConnectTcp(m_szIP, m_nPort, kConnectTimeoutMs, [this] { return m_bRun.load() != 0; });
    if (sock < 0)
        return -1;
    m_Sock.Reset(sock);
    if (!m_bRun) {
        // Stop came while connecting, maybe before this socket was in place to be shut down.
        m_Sock.Shutdown();
        return -1;
    }
    m_bConnected = 1;
    return 0;
}

long CIPCameraControl::SendMessage(const ControlMessage& message)
{
    return m_Sock.Use([&](int sock) { return SendOnce(sock, message.bytes.data(), message.size); });
}

int CIPCameraControl::ReceiveOnce(uint8_t* data, size_t size)
{
    return static_cast<int>(m_Sock.Use([&](int sock) { return RecvOnce(sock, data, size); }));
}

long CIPCameraControl::ReceiveReply(uint8_t* data, size_t size)
{
    const int first = ReceiveOnce(data, size);
    if (first <= 0)
        return first;
    size_t got = static_cast<size_t>(first);
    while (got < size) {
        const long n = m_Sock.Use([&](int sock) -> long {
            pollfd pfd{sock, POLLIN, 0};
            if (sock < 0 || ::poll(&pfd, 1, kReplyRestMs) != 1)
                return -1;
            return RecvOnce(sock, data + got, size - got);
        });
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<long>(got);
}

long CIPCameraControl::ReceiveRecord(uint8_t* data, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const int n = ReceiveOnce(data + got, size - got);
        if (n <= 0)
            return got > 0 ? static_cast<long>(got) : n;
        got += static_cast<size_t>(n);
    }
    return static_cast<long>(got);
}

bool CIPCameraControl::SetRecvTimeoutMs(int milliseconds)
{
    return m_Sock.Use([&](int sock) { return sock >= 0 && SetRecvTimeout(sock, milliseconds); });
}

int CIPCameraControl::GetRecvTimeoutMs() const
{
    return m_Sock.Use([](int sock) { return sock >= 0 ? GetRecvTimeout(sock) : -1; });
}

int CIPCameraControl::Send(const ControlMessage& message, bool showWhenNotConnected)
{
    if (!m_bConnected) {
        if (showWhenNotConnected)
            ShowMessage(kNotConnectedMessage);
        return -1;
    }
    return SendMessage(message) > 0 ? 0 : -1;
}

int CIPCameraControl::ControlCam(uint16_t code)
{
    if (!m_bConnected)
        return -1;
    const ControlMessage m = BuildBare(kClassCamera, code);
    int sock = -1;
    int error = 0;
    const long ret = m_Sock.Use([&](int s) {
        sock = s;
        const long r = SendOnce(s, m.bytes.data(), m.size);
        error = r > 0 ? 0 : LastSocketError();
        return r;
    });
    Trace("ControlCam m_Sock = %d ret = %d len = %d error = %d\n", sock, static_cast<int>(ret),
          static_cast<int>(m.size), error);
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
