#pragma once
// CIPCameraControl: the client end of the control connection to the camera's TCP port 9000.
// Its worker (Run, on a thread its camera session owns) opens the connection only once the
// stream connection is up, runs the after-connect queries, and opens it again after each new
// stream handshake. Its send operations are how every panel drives the camera: each builds the
// whole message in a zeroed buffer and hands it to the socket in one send call. Its queries
// send a command and read the reply on the caller's thread, which must be a worker (a job or
// the control worker), never the UI thread; they return typed results and show nothing.
//
// Thread rules are beside the fields. The socket is shared through a SocketSlot: the worker
// opens and closes it; other threads send, receive and shut it down. Query exchanges are
// serialised by one lock so that two of them never take each other's replies; plain sends are
// not, as the camera takes commands between queries.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "net/socket_slot.h"
#include "control/control_link.h"
#include "control/firmware_transfer.h"
#include "control/dpc_query.h"
#include "control/protocol.h"
#include "control/query_failure.h"
#include "control/replies.h"

namespace lv {

// The 0:100 reply: the measured value and the gasket verdict (-1 thicker, 1 thinner, 0 corrected,
// anything else an error). `complete` is false when fewer than 8 bytes arrived; the client then
// shows nothing.
struct LensCorrection {
    bool complete = false;
    int32_t value = 0;
    int32_t state = 0;
};

using PtzRecord = std::array<uint8_t, kPtzRecordSize>;

// How long the client waits for the camera's replies. The defaults are what the camera needs;
// the fault tests shorten them so that a camera that never answers costs seconds, not minutes.
struct ControlTimeouts {
    int recvMs = 10000;          // for the life of the connection
    int lensMs = 30000;          // the camera measures the lens meanwhile
    int dpcSearchMs = 300000;    // the camera searches its sensor meanwhile
    // A send the camera takes nothing of for this long fails: a camera that vanished without a
    // reset ends a firmware transfer within seconds, not after the kernel's 15 minutes.
    int sendMs = 10000;
};

// How a whole message's send ended.
enum class SendEnd {
    kSent,
    kTimedOut,    // the camera took nothing for the send time-out
    kClosed,      // the camera closed or reset the connection
    kEnded,       // the socket was ended on this side (Disconnect, a failed query) or replaced
};

class CIPCameraControl {
public:
    static constexpr uint16_t kPort = 9000;
    static constexpr int32_t kStartTick = 15;      // first attempt 10 passes after start
    static constexpr int32_t kConnectTick = 25;    // a pass that sees this connects
    static constexpr int kPassMs = 40;             // one pass of the worker
    static constexpr int kConnectTimeoutMs = 3000;
    static constexpr int kRecvTimeoutMs = ControlTimeouts{}.recvMs;
    static constexpr int kLensTimeoutMs = ControlTimeouts{}.lensMs;
    static constexpr int kReplyRestMs = 500;       // for the rest of a split fixed-size reply
    static constexpr size_t kDiscardMax = 64 * 1024;   // unread bytes thrown away before a query
    static constexpr int kDpcSearchTimeoutMs = ControlTimeouts{}.dpcSearchMs;
    static constexpr int kConnectionTimeout = -1;  // an exchange's wait: the connection's own

    CIPCameraControl(std::string ip, uint16_t port, ControlLink& link, ControlTimeouts timeouts = {});
    ~CIPCameraControl();
    CIPCameraControl(const CIPCameraControl&) = delete;
    CIPCameraControl& operator=(const CIPCameraControl&) = delete;

    // --- Worker -------------------------------------------------------------------------
    // The worker's loop of 40 ms passes; returns once m_bRun is cleared.
    void Run();
    // The connection part of Disconnect: clears m_bRun and wakes a query in progress; the
    // worker then ends within one 40 ms pass.
    void Stop();
    // One attempt to open the connection and run the after-connect steps. Worker only.
    void Connect();
    // Opens the TCP connection and marks it connected, without the after-connect steps. 0 on
    // success. Used by Connect, and by tests that drive the send operations directly.
    int OpenSocket();

    // --- Send operations ------------------------------------------------------------------
    SendStatus ControlCam(uint16_t code);
    SendStatus ControlCamValue(uint16_t code, int32_t value);
    SendStatus AutoWhiteBalance(uint16_t param);
    SendStatus Reboot();
    SendStatus SetDropFrame(int32_t value);
    SendStatus SetVideoFormat(int flag);
    SendStatus ControlYT(uint16_t code);
    SendStatus ControlYTData(uint16_t code, std::span<const uint8_t, kYTDataSize> block);
    SendStatus SetIP(const std::array<uint8_t, 4>& octets);
    SendStatus SetMAC(const std::array<uint8_t, 6>& displayed);
    // Any message of the protocol as it stands (the command-line tool's "send").
    SendStatus SendCommand(const ControlMessage& message);
    // Repeats send calls until the whole message is accepted, whatever m_bConnected says (the
    // firmware transfers), on the connection numbered `connection` (ConnectionNumber()) only:
    // once another socket has taken its place the message goes nowhere (kEnded).
    SendEnd SendWholeOn(uint64_t connection, const ControlMessage& message);
    // Counts the connections opened so far; the number of the one in place.
    uint64_t ConnectionNumber() const { return m_Sock.Generation(); }

    // --- Queries (worker threads only; each waits for its reply) --------------------------
    // 0:101, the head version "major.minor", also kept in m_szYTVersion and reported to the
    // session. A failed receive ends the socket.
    QueryResult<std::string> GetYTVersion();
    // 0:100, lens correction; waits up to 30 s. The receive time-out is 10 s again afterwards,
    // whatever happened.
    QueryResult<LensCorrection> AdjustZoom();
    // 0:32, the 16,444-byte PTZ information record, also kept as the last whole record.
    QueryResult<std::shared_ptr<const PtzRecord>> GetPTZInfo();
    // 0:104 during a head upgrade: the head's progress in percent, cut toward zero. A failed
    // send or receive, or a reply whose body is no percentage, ends the socket.
    QueryResult<int> GetYTUpgradeProgress();

    // --- Firmware transfers (a job's thread; each sends for as long as its file lasts) ------
    // Sends a firmware image file: its first image with 1:43, its second with 1:45, each in
    // numbered chunks closed by the image's checksum; then waits 400 ms for the camera.
    UpgradeResult Upgrade(const std::string& path, const TransferHooks& hooks);
    // Sends the head firmware file whole, as one image, with 0:102.
    UpgradeResult UpgradeYT(const std::string& path, const TransferHooks& hooks);

    // --- Dead-pixel exchanges (the worker at connect; jobs for the procedure's steps) -------
    // The dead-pixel state query (1:74) that ends every connect: reports to the session that it
    // asks, then what it found. Run by the worker, on the socket it has just opened.
    DpcQueryOutcome DpcProcess();
    // One dead-pixel exchange: sends the bare camera command `code` (class 1: cmd::kDpcStatus, or
    // cmd::kDpcSearchStep for a search step that answers) and reads the 32-byte status in as many
    // pieces as the network makes of it, each piece waiting up to `timeoutMs`. The time-out in
    // force before is put back.
    struct DpcRead {
        uint16_t code = 0;
        int timeoutMs = kConnectionTimeout;
        bool timeoutMustBeSet = false;  // else the wait uses whatever time-out the socket has
        bool needsConnected = true;     // else an open socket is enough
    };
    DpcReading ReadDpcInfo(const DpcRead& read);

    // The head version text (empty before the first reply).
    std::string YTVersion() const;
    // The last whole record GetPTZInfo received, or null.
    std::shared_ptr<const PtzRecord> LastPTZInfo() const;

    // --- One request-and-reply exchange, for the queries of other parts ---------------------
    enum class ReplyRead {
        kBlock,    // a fixed-size reply read as one block; a split rest is waited for briefly
        kRecord,   // a record read until all of it arrived, each piece waiting the time-out
    };
    struct Exchange {
        ControlMessage request;
        uint8_t* reply = nullptr;
        size_t replySize = 0;
        ReplyRead read = ReplyRead::kBlock;
        bool needsConnected = true;     // else an open socket is enough
        int timeoutMs = kConnectionTimeout;   // the receive time-out during this exchange
        int restoreMs = -1;             // the time-out afterwards; -1: the one in force before
        bool timeoutMustBeSet = false;  // fail with kTimeoutNotSet when it cannot be set
        bool closeOnNoReply = false;    // the camera's protocol ends the connection then
        bool closedIsNoReply = true;    // else a connection closed before the reply reads as an
                                        // empty reply
        bool discardWaiting = false;    // bytes already waiting are thrown away before the send
    };
    struct ReplyInfo {
        size_t received = 0;            // bytes of the reply that arrived (may be short)
        bool timeoutRestored = true;    // the time-out in force before could be put back
    };
    // Takes the exchange lock, sets the time-out, sends, receives, and always puts the time-out
    // back before it lets go of the lock.
    QueryResult<ReplyInfo> RunExchange(const Exchange& exchange);

    // What a query does where the camera's protocol "closes the socket": the connection ends
    // for every thread; the worker closes the descriptor at its next Connect.
    void ShutdownSocket() { m_Sock.Shutdown(); }
    bool HasSocket() const { return m_Sock.IsOpen(); }
    int GetRecvTimeoutMs() const;   // -1 when it cannot be read

    const std::string& ip() const { return m_szIP; }
    const ControlTimeouts& timeouts() const { return m_timeouts; }
    uint16_t port() const { return m_nPort; }

    // Written by the worker, and cleared by the session when the stream drops; read by every
    // sender.
    std::atomic<uint8_t> m_bConnected{0};
    // Cleared by Disconnect (UI); read by the worker.
    std::atomic<uint8_t> m_bRun{1};
    // The worker's pass counter; the stream handshake (through the session) sets kConnectTick.
    std::atomic<int32_t> m_nTick{kStartTick};

private:
    // One send when connected.
    SendStatus Send(const ControlMessage& message);
    long SendMessage(const ControlMessage& message);
    long ReceiveBlock(uint8_t* data, size_t size);
    long ReceiveRecord(uint8_t* data, size_t size);
    // Reads and throws away what has arrived and not been read, without waiting.
    void DiscardWaiting();
    bool SetRecvTimeoutMs(int milliseconds);
    // The camera has closed or reset the connection, or it has been shut: a read would end.
    bool ConnectionDropped() const;

    const std::string m_szIP;   // set at construction, then read-only
    const uint16_t m_nPort;
    const ControlTimeouts m_timeouts;
    ControlLink& m_link;        // the session; outlives this object

    // Opened and closed by the worker (OpenSocket); used and shut down by any thread.
    SocketSlot m_Sock;

    // Serialises the query exchanges.
    std::mutex m_exchangeMutex;
    // One whole message at a time on the socket: a send that blocks on a full buffer may let
    // another thread's bytes in halfway, which the camera would read as a broken message. Held
    // for the send calls of one message only.
    std::mutex m_sendMutex;

    mutable std::mutex m_dataMutex;   // guards the two below: written by queries, read by anyone
    std::shared_ptr<const PtzRecord> m_pPTZData;   // the last whole 0:32 record
    std::string m_szYTVersion;
};

}  // namespace lv
