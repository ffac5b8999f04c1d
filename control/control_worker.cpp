// The control connection's worker: a loop of 40 ms passes that opens the connection once the
// stream connection has completed its handshake, and the after-connect steps.
#include "app/context.h"
#include "app/base/thread_keeper.h"
#include "app/base/trace.h"
#include "control/camera_control.h"
#include "stream/camera_stream.h"
#include "app/base/stoppable_wait.h"

namespace lv {

namespace {
// Network panel controls that show the connection.
constexpr int kProgressBar = 1253;
constexpr int kStatusLabel = 1165;
}  // namespace

bool CIPCameraControl::Start()
{
    std::shared_ptr<CIPCameraControl> self = weak_from_this().lock();
    if (!self || m_bThreadStarted.exchange(true))
        return false;
    std::weak_ptr<CIPCameraControl> weak = self;
    return ThreadKeeper::Instance().Launch(
        "control " + m_szIP, [self = std::move(self)]() mutable { WorkThread(std::move(self)); },
        [weak] {
            if (auto control = weak.lock())
                control->Stop();
        });
}

void CIPCameraControl::Stop()
{
    m_bRun = 0;
    // Wakes a query that waits for its reply; the connection is over anyway.
    m_Sock.Shutdown();
}

void CIPCameraControl::WorkThread(std::shared_ptr<CIPCameraControl> self)
{
    CIPCameraControl& c = *self;
    const KeepGoing running = [&c] { return c.m_bRun.load() != 0; };
    for (;;) {
        int32_t tick = c.m_nTick.load();
        if (!c.m_bConnected && c.m_bRun && tick >= kConnectTick) {
            const std::shared_ptr<CIPCameraStream> stream = g_pCameraStream.load();
            if (stream && stream->m_bConnected) {
                c.Connect();
                c.m_nTick = 0;
                tick = 0;
            }
        }
        if (!c.m_bRun)
            break;
        // The stream handshake stores the connect tick from its own thread at any moment. The
        // pass's step only lands if the counter still holds what the pass read, so such a
        // store is never overwritten and the next pass connects.
        c.m_nTick.compare_exchange_strong(tick, tick >= kConnectTick ? 1 : tick + 1);
        SleepWhile(kPassMs, running);
    }
    std::shared_ptr<CIPCameraControl> expected = self;
    g_pCameraControl.compare_exchange_strong(expected, nullptr);
}

void CIPCameraControl::Connect()
{
    if (OpenSocket() != 0)
        return;   // silent; tried again in a second while the stream stays up
    Trace("Control connect success\n");

    PostToPanel(g_netPanel, [](ControlSurface& panel) { panel.setProgress(kProgressBar, 0); });
    g_connectState = kConnected;
    PostToPanel(g_netPanel, [](ControlSurface& panel) {
        panel.setText(kStatusLabel, g_connectStateText[kConnected]);
    });
    SetRecvTimeoutMs(kRecvTimeoutMs);

    if (const std::shared_ptr<CIPCameraStream> stream = g_pCameraStream.load(); stream && stream->m_bPTZ) {
        GetPTZInfo();
        GetYTVersion();
    }

    // Last step of every connect: read where the camera stands in its dead-pixel procedure.
    DpcProcess();
}

}  // namespace lv
