/*
 * Implements the control connection's socket work: opening the TCP connection, sending messages
 * under the send lock, reading fixed-size and record replies, and running one request-and-reply
 * exchange at a time under the exchange lock. Every socket access goes through m_Sock's Use or
 * UseOnly, and the lambdas passed to them check for a negative descriptor before using it. The
 * send operations build a message and pass it to Send, which refuses when not connected.
 * RunExchange saves the receive time-out, applies the exchange's own, and puts the saved one back
 * before returning.
 */
#include "control/camera_control.h"

#include <algorithm>
#include <cerrno>

#include "base/thread_rules.h"
#include "base/trace.h"
#include "net/socket.h"
#include "ops/camera_commands.h"
#include "platform/sockets.h"

namespace lv {

const char* QueryFailureText(QueryFailure failure)
{
    switch (failure) {
    case QueryFailure::kNotConnected: return "control connection not open";
    case QueryFailure::kTimeoutNotSet: return "receive time-out could not be set";
    case QueryFailure::kSendFailed: return "request could not be sent";
    case QueryFailure::kNoReply: return "no reply";
    case QueryFailure::kIncomplete: return "reply ended early";
    case QueryFailure::kNotAPercentage: return "reply is no percentage";
    }
    // Reached only for a value outside the enumeration's listed cases.
    return "failed";
}

CIPCameraControl::CIPCameraControl(std::string ip, uint16_t port, ControlLink& link, ControlTimeouts timeouts)
    : m_szIP(std::move(ip)), m_nPort(port), m_timeouts(timeouts), m_link(link)
{
}

CIPCameraControl::~CIPCameraControl()
{
    m_Sock.Close();
    Trace("CIPCameraControl::~CIPCameraControl\n");
}

int CIPCameraControl::OpenSocket()
{
    // No address means no camera; Linux would take 0.0.0.0 for this computer.
    if (m_szIP.empty() || m_szIP == "0.0.0.0")
        return -1;
    // A socket left from the last connection (the stream dropped and marked this one not
    // connected) is closed before another is opened.
    m_Sock.Close();
    // The connect waits up to kConnectTimeoutMs and gives up early once m_bRun is cleared.
    const int sock = ConnectTcp(m_szIP, m_nPort, kConnectTimeoutMs, [this] { return m_bRun.load() != 0; });
    if (sock < 0)
        return -1;
    // Before any thread can send on it.
    SetSendTimeout(sock, m_timeouts.sendMs);
    m_Sock.Reset(sock);
    if (!m_bRun) {
        // Stop came while connecting, maybe before this socket was in place to be shut down.
        m_Sock.Shutdown();
        return -1;
    }
    // Set only after the stop check, so senders never see as connected a socket that is being shut
    // down.
    m_bConnected = 1;
    return 0;
}

long CIPCameraControl::SendMessage(const ControlMessage& message)
{
    // The send lock keeps each message whole against other threads' sends. The result is what one
    // SendOnce call returns.
    std::lock_guard lock(m_sendMutex);
    return m_Sock.Use([&](int sock) { return SendOnce(sock, message.bytes.data(), message.size); });
}

SendEnd CIPCameraControl::SendWholeOn(uint64_t connection, const ControlMessage& message)
{
    std::lock_guard lock(m_sendMutex);
    int error = 0;
    const bool sent = m_Sock.UseOnly(connection, [&](int sock) {
        if (sock < 0)
            return false;
        // Cleared so that the error read after a failed SendAll belongs to this send.
        errno = 0;
        const bool whole = SendAll(sock, message.bytes.data(), message.size);
        error = whole ? 0 : LastSocketError();
        return whole;
    });
    if (sent)
        return SendEnd::kSent;
    // A socket shut down on this side fails its sends with EPIPE too; only a live one can have
    // been closed by the camera.
    if (!m_Sock.IsOpen() || m_Sock.Generation() != connection)
        return SendEnd::kEnded;
    switch (error) {
    // A send that hits the socket's send time-out fails with EAGAIN, which is reported as
    // kTimedOut.
    case EAGAIN: return SendEnd::kTimedOut;
    case EPIPE:
    case ECONNRESET: return SendEnd::kClosed;
    default: return SendEnd::kEnded;
    }
}

long CIPCameraControl::ReceiveBlock(uint8_t* data, size_t size)
{
    // The first read waits the receive time-out. A closed connection (0) or an error (negative) is
    // returned as it is.
    const long first = m_Sock.Use([&](int sock) { return RecvOnce(sock, data, size); });
    if (first <= 0)
        return first;
    size_t got = static_cast<size_t>(first);
    // The network may split even a 12-byte reply; the rest follows at once or not at all.
    while (got < size) {
        const long n = m_Sock.Use([&](int sock) -> long {
            platform::PollEntry entry{sock, platform::kPollIn};
            // Each later piece waits at most kReplyRestMs. A poll that times out ends the loop
            // with the short count: a 12-byte reply whose first 8 bytes arrive returns 8.
            if (sock < 0 || platform::Poll(&entry, 1, kReplyRestMs) != 1)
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
        const long n = m_Sock.Use([&](int sock) { return RecvOnce(sock, data + got, size - got); });
        // A close or error after some bytes returns the partial count, which RunExchange reports
        // as kIncomplete. Before any bytes arrive, it returns n itself.
        if (n <= 0)
            return got > 0 ? static_cast<long>(got) : n;
        got += static_cast<size_t>(n);
    }
    return static_cast<long>(got);
}

void CIPCameraControl::DiscardWaiting()
{
    // Bounded, so that a camera that never stops sending cannot keep the query from going out.
    uint8_t sink[512];
    for (size_t thrown = 0; thrown < kDiscardMax;) {
        const long n = m_Sock.Use([&](int sock) -> long {
            return sock < 0 ? -1 : platform::Receive(sock, sink, sizeof sink, true);
        });
        if (n <= 0)
            return;
        thrown += static_cast<size_t>(n);
    }
}

bool CIPCameraControl::SetRecvTimeoutMs(int milliseconds)
{
    // False when there is no socket.
    return m_Sock.Use([&](int sock) { return sock >= 0 && SetRecvTimeout(sock, milliseconds); });
}

int CIPCameraControl::GetRecvTimeoutMs() const
{
    return m_Sock.Use([](int sock) { return sock >= 0 ? GetRecvTimeout(sock) : -1; });
}

QueryResult<CIPCameraControl::ReplyInfo> CIPCameraControl::RunExchange(const Exchange& ex)
{
    LV_BLOCKING_WAIT("control query");
    // Without needsConnected, an open socket is enough even while m_bConnected is clear.
    if (ex.needsConnected ? !m_bConnected : !m_Sock.IsOpen())
        return QueryFailure::kNotConnected;
    std::lock_guard lock(m_exchangeMutex);

    // The time-out in force is put back on every path, so a query that gives up never leaves
    // a longer wait behind for the next one.
    const int saved = GetRecvTimeoutMs();
    // An unreadable time-out stops the exchange only when it must be set; otherwise the exchange
    // goes on.
    if (saved < 0 && ex.timeoutMustBeSet)
        return QueryFailure::kTimeoutNotSet;
    // The default of -1 (kConnectionTimeout) means the connection's recvMs, 10000 ms by default.
    const int timeoutMs = ex.timeoutMs >= 0 ? ex.timeoutMs : m_timeouts.recvMs;
    const bool changed = timeoutMs != saved;
    if (changed && !SetRecvTimeoutMs(timeoutMs) && ex.timeoutMustBeSet)
        return QueryFailure::kTimeoutNotSet;
    // For example, with saved 10000, timeoutMs 30000 and restoreMs -1, the time-out is 30000
    // during the exchange and 10000 after it. With nothing readable, recvMs is the fallback.
    const int after = ex.restoreMs >= 0 ? ex.restoreMs : saved >= 0 ? saved : m_timeouts.recvMs;
    // Skips setting the socket when nothing changed and the target equals the time-out already in
    // force.
    auto restore = [&] { return (!changed && after == saved) || SetRecvTimeoutMs(after); };

    if (ex.discardWaiting)
        DiscardWaiting();
    if (SendMessage(ex.request) <= 0) {
        restore();
        return QueryFailure::kSendFailed;
    }
    const long n = ex.read == ReplyRead::kBlock ? ReceiveBlock(ex.reply, ex.replySize)
                                                : ReceiveRecord(ex.reply, ex.replySize);
    const bool restored = restore();
    // A negative n is an error or time-out, and 0 is a close. When closedIsNoReply is false, a
    // close returns ReplyInfo with 0 bytes received. The time-out has already been restored on
    // every one of these paths.
    if (n < 0 || (n == 0 && ex.closedIsNoReply)) {
        if (ex.closeOnNoReply)
            m_Sock.Shutdown();
        return QueryFailure::kNoReply;
    }
    // A block read may also be short; its caller checks received.
    if (ex.read == ReplyRead::kRecord && static_cast<size_t>(n) < ex.replySize)
        return QueryFailure::kIncomplete;
    // The max only matters for n == 0, an accepted close.
    return ReplyInfo{static_cast<size_t>(std::max<long>(n, 0)), restored};
}

SendStatus CIPCameraControl::Send(const ControlMessage& message)
{
    // Refused without touching the socket.
    if (!m_bConnected)
        return SendStatus::kNotConnected;
    return SendMessage(message) > 0 ? SendStatus::kSent : SendStatus::kFailed;
}

SendStatus CIPCameraControl::ControlCam(uint16_t code)
{
    if (!m_bConnected)
        return SendStatus::kNotConnected;
    const ControlMessage m = BuildBare(kClassCamera, code);
    int sock = -1;
    int error = 0;
    // Takes the send lock itself instead of going through SendMessage, so that it can capture the
    // descriptor and error for the trace. The lock is released before tracing.
    std::unique_lock sending(m_sendMutex);
    const long ret = m_Sock.Use([&](int s) {
        sock = s;
        const long r = SendOnce(s, m.bytes.data(), m.size);
        error = r > 0 ? 0 : LastSocketError();
        return r;
    });
    sending.unlock();
    Trace("ControlCam m_Sock = %d ret = %d len = %d error = %d\n", sock, static_cast<int>(ret),
          static_cast<int>(m.size), error);
    return ret > 0 ? SendStatus::kSent : SendStatus::kFailed;
}

SendStatus CIPCameraControl::ControlCamValue(uint16_t code, int32_t value)
{
    return Send(BuildValue(kClassCamera, code, value));
}

SendStatus CIPCameraControl::AutoWhiteBalance(uint16_t param) { return Send(BuildBare(cmd::kAutoWhiteBalance, param)); }

SendStatus CIPCameraControl::Reboot() { return Send(BuildBare(cmd::kReboot)); }

SendStatus CIPCameraControl::SetDropFrame(int32_t value)
{
    if (!m_bConnected)
        return SendStatus::kNotConnected;
    // The trace is written only when connected.
    Trace("value = %d\n", value);
    return Send(BuildValue(cmd::kDropFrame, value));
}

SendStatus CIPCameraControl::SetVideoFormat(int flag) { return Send(BuildVideoFormat(flag)); }

SendStatus CIPCameraControl::ControlYT(uint16_t code) { return Send(BuildBare(kClassHead, code)); }

SendStatus CIPCameraControl::ControlYTData(uint16_t code, std::span<const uint8_t, kYTDataSize> block)
{
    return Send(BuildYTData(code, block));
}

SendStatus CIPCameraControl::SetIP(const std::array<uint8_t, 4>& octets) { return Send(BuildSetIP(octets)); }

SendStatus CIPCameraControl::SetMAC(const std::array<uint8_t, 6>& displayed) { return Send(BuildSetMAC(displayed)); }

SendStatus CIPCameraControl::SendCommand(const ControlMessage& message) { return Send(message); }

}  // namespace lv
