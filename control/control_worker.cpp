// The control connection's worker: a loop of 40 ms passes that opens the connection once the
// stream connection has completed its handshake, and the after-connect steps.
#include "base/stoppable_wait.h"
#include "base/trace.h"
#include "control/camera_control.h"
#include "platform/sockets.h"

namespace lv {

void CIPCameraControl::Stop()
{
    m_bRun = 0;
    // Wakes a query that waits for its reply; the connection is over anyway.
    m_Sock.Shutdown();
}

void CIPCameraControl::Run()
{
    const KeepGoing running = [this] { return m_bRun.load() != 0; };
    for (;;) {
        int32_t tick = m_nTick.load();
        if (!m_bConnected && m_bRun && tick >= kConnectTick && m_link.StreamReady()) {
            Connect();
            m_nTick = 0;
            tick = 0;
        }
        if (!m_bRun)
            break;
        // The stream handshake stores the connect tick from its own thread at any moment. The
        // pass's step only lands if the counter still holds what the pass read, so such a
        // store is never overwritten and the next pass connects.
        m_nTick.compare_exchange_strong(tick, tick >= kConnectTick ? 1 : tick + 1);
        SleepWhile(kPassMs, running);
    }
}

void CIPCameraControl::Connect()
{
    if (OpenSocket() != 0)
        return;   // silent; tried again in a second while the stream stays up
    Trace("Control connect success\n");
    // Before "Connected" is reported: a query started on that report must not wait without end.
    SetRecvTimeoutMs(m_timeouts.recvMs);
    m_link.OnControlConnected();

    if (m_link.CameraHasHead()) {
        GetPTZInfo();
        GetYTVersion();
    }

    // Last step of every connect: read where the camera stands in its dead-pixel procedure.
    DpcProcess();
    if (m_bRun && ConnectionDropped()) {
        // The camera closed the connection during the connect (it refuses clients, or it
        // restarted): nothing more can be sent on it. It is not kept as "Connected"; the next
        // attempt follows in a second, as after a connect that failed.
        m_bConnected = 0;
        m_link.OnControlLost();
    }
}

bool CIPCameraControl::ConnectionDropped() const
{
    return m_Sock.Use([](int sock) {
        if (sock < 0)
            return true;
        platform::PollEntry entry{sock, platform::kPollPeerClosed};
        return platform::Poll(&entry, 1, 0) == 1 &&
               (entry.revents & (platform::kPollPeerClosed | platform::kPollHangUp | platform::kPollError)) != 0;
    });
}

}  // namespace lv
