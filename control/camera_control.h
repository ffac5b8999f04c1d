#pragma once
// CIPCameraControl: the client end of the control connection to the camera's TCP port 9000.
// Its send operations are how every panel drives the camera. Each builds the whole message in a
// zeroed buffer and hands it to the socket in one send call.
//
// Thread rules: the send operations run on their caller's thread (UI, control worker, upgrade
// progress thread). m_Sock, m_bConnected, m_bRun and m_nTick are atomics; the protocol itself
// has no lock, as the camera expects.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "control/protocol.h"

namespace lv {

class CIPCameraControl {
public:
    static constexpr uint16_t kPort = 9000;

    // `port` exists for the simulated camera in tests; the camera listens on 9000.
    explicit CIPCameraControl(std::string ip, uint16_t port = kPort);
    ~CIPCameraControl();
    CIPCameraControl(const CIPCameraControl&) = delete;
    CIPCameraControl& operator=(const CIPCameraControl&) = delete;

    // --- Send operations: 0 when the send call reported a positive count, else -1. ---------
    int ControlCam(uint16_t code);
    int ControlCamValue(uint16_t code, int32_t value);
    int AutoWhiteBalance(uint16_t param);
    int Reboot();
    int SetDropFrame(int32_t value);
    int SetVideoFormat(int flag);
    int ControlYT(uint16_t code);
    int ControlYTData(uint16_t code, std::span<const uint8_t, kYTDataSize> block);
    int SetIP(const std::array<uint8_t, 4>& octets);
    int SetMAC(const std::array<uint8_t, 6>& displayed);

    // Opens the TCP connection (no after-connect steps); 0 on success.
    int OpenSocket();

    const std::string& ip() const { return m_szIP; }
    uint16_t port() const { return m_nPort; }

    std::atomic<uint8_t> m_bConnected{0};   // written by the worker and the stream thread
    std::atomic<uint8_t> m_bRun{1};         // cleared by Disconnect (UI)
    std::atomic<int32_t> m_nTick{15};       // worker's counter; the stream handshake sets 25
    std::atomic<int> m_Sock{-1};            // opened by the worker; -1 for none

private:
    // One send of the whole message; refuses when not connected, with the message if asked.
    int Send(const ControlMessage& message, bool showWhenNotConnected);

    std::string m_szIP;
    uint16_t m_nPort;
};

}  // namespace lv
