#pragma once
// CIPCameraControl: the client end of the control connection to the camera's TCP port 9000.
// Its worker thread opens the connection only while the stream connection is up, runs the
// after-connect queries, and opens it again after each new stream handshake. Its send
// operations are how every panel drives the camera: each builds the whole message in a zeroed
// buffer and hands it to the socket in one send call. Its queries send a command and read the
// reply on the caller's thread; they may be called from any thread, and they post what they
// show to the panels (PostToPanel) and the operator (ShowMessage).
//
// Lifetime: like the stream connection, the object is held by shared pointers (the global,
// its worker, users in the middle of an operation); the worker clears g_pCameraControl as it
// ends and the last holder destroys the object.
//
// Thread rules are beside the fields. The socket is shared through a SocketSlot: the worker
// opens and closes it; other threads send, receive and shut it down. Queries are serialised by
// one exchange lock so that two of them never interleave their requests and replies; plain
// sends are not, as the camera takes commands between queries.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "control/protocol.h"
#include "control/replies.h"
#include "app/net/socket_slot.h"

namespace lv {

class CIPCameraControl : public std::enable_shared_from_this<CIPCameraControl> {
public:
    static constexpr uint16_t kPort = 9000;
    static constexpr int32_t kStartTick = 15;      // first attempt 10 passes after start
    static constexpr int32_t kConnectTick = 25;    // a pass that sees this connects
    static constexpr int kPassMs = 40;             // one pass of the worker
    static constexpr int kConnectTimeoutMs = 3000;
    static constexpr int kRecvTimeoutMs = 10000;   // for the life of the connection
    static constexpr int kLensTimeoutMs = 30000;   // the camera measures the lens meanwhile
    static constexpr int kReplyRestMs = 500;       // for the rest of a split fixed-size reply

    // `port` exists for the simulated camera in tests; the camera listens on 9000.
    explicit CIPCameraControl(std::string ip, uint16_t port = kPort);
    ~CIPCameraControl();
    CIPCameraControl(const CIPCameraControl&) = delete;
    CIPCameraControl& operator=(const CIPCameraControl&) = delete;

    // --- Worker -------------------------------------------------------------------------
    // Starts the worker; the object must be held by a shared pointer. False when it could not
    // start or was started before.
    bool Start();
    // The connection part of Disconnect: clears m_bRun and wakes a query in progress; the
    // worker then ends within one 40 ms pass and lets the object go.
    void Stop();
    // One attempt to open the connection and run the after-connect steps. Worker only.
    void Connect();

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

    // --- Queries (any thread; each waits for its reply) -----------------------------------
    // 0:101, the head version, into m_szYTVersion and label 1257 of the PTZ panel. A failed
    // receive ends the socket. 0 or -1.
    int GetYTVersion();
    // 0:100, lens correction: value into edit 1237 of the PTZ panel, the gasket verdict to the
    // operator. Waits up to 30 s. 0 when the exchange ran to its end, else -1.
    int AdjustZoom();
    // 0:32, the 16,444-byte PTZ information record into m_pPTZData. 0 when it all arrived.
    int GetPTZInfo();
    // Copies the last whole record that GetPTZInfo received; false when there is none.
    bool CopyPTZData(std::span<uint8_t, kPtzRecordSize> out) const;
    // The dead-pixel state query that ends every connect. Run by the worker.
    int DpcProcess();

    // The head version text "major.minor" (empty before the first reply).
    std::string YTVersion() const;

    // --- For the queries of other parts (firmware upgrade, dead pixels) --------------------
    // Held for the whole of one request-and-reply exchange.
    std::unique_lock<std::mutex> LockExchange() const { return std::unique_lock(m_exchangeMutex); }
    // One send call of the whole message, whatever m_bConnected says; its result.
    long SendMessage(const ControlMessage& message);
    // Receives a reply of a fixed size, read as one block: the first piece waits the socket's
    // time-out; the rest of a reply that the network split is waited for briefly, and a reply
    // that stays short is used as it is. The bytes received, or the failing result (<= 0).
    long ReceiveReply(uint8_t* data, size_t size);
    // Receives until `size` bytes arrived, each piece waiting the socket's time-out: the bytes
    // received (fewer when a receive failed), or the first failing result when none arrived.
    long ReceiveRecord(uint8_t* data, size_t size);
    bool SetRecvTimeoutMs(int milliseconds);
    int GetRecvTimeoutMs() const;   // -1 when it cannot be read
    // What a query does where the camera's protocol "closes the socket": the connection ends
    // for every thread; the worker closes the descriptor at its next Connect.
    void ShutdownSocket() { m_Sock.Shutdown(); }
    bool HasSocket() const { return m_Sock.IsOpen(); }

    // Opens the TCP connection and marks it connected, without the after-connect steps. 0 on
    // success. Used by Connect, and by tests that drive the send operations directly.
    int OpenSocket();

    const std::string& ip() const { return m_szIP; }
    uint16_t port() const { return m_nPort; }

    // Written by the worker, and cleared by the stream thread when the stream drops; read by
    // every sender.
    std::atomic<uint8_t> m_bConnected{0};
    // Cleared by Disconnect (UI); read by the worker.
    std::atomic<uint8_t> m_bRun{1};
    // The worker's pass counter; the stream handshake sets kConnectTick.
    std::atomic<int32_t> m_nTick{kStartTick};

private:
    static void WorkThread(std::shared_ptr<CIPCameraControl> self);
    // One send when connected; refuses otherwise, with the message if asked.
    int Send(const ControlMessage& message, bool showWhenNotConnected);
    int ReceiveOnce(uint8_t* data, size_t size);

    const std::string m_szIP;   // set at construction, then read-only
    const uint16_t m_nPort;

    std::atomic<bool> m_bThreadStarted{false};   // Start (UI) only

    // Opened and closed by the worker (OpenSocket); used and shut down by any thread.
    SocketSlot m_Sock;

    // Serialises the query exchanges; also guards m_pPTZData and m_bPTZValid.
    mutable std::mutex m_exchangeMutex;
    std::unique_ptr<std::array<uint8_t, kPtzRecordSize>> m_pPTZData;   // made at the first 0:32
    bool m_bPTZValid = false;   // the buffer holds a whole record

    mutable std::mutex m_textMutex;   // guards m_szYTVersion: written by a query, read by the PTZ panel
    std::string m_szYTVersion;
};

}  // namespace lv
