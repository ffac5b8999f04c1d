#include "app/current_session.h"

#include "base/thread_keeper.h"
#include "app/ui_thread.h"
#include "panels/session_view.h"

namespace lv {

namespace {
// UI thread only.
CameraServices g_services;
std::shared_ptr<CameraSession> g_session;
}  // namespace

void SetCameraServices(const CameraServices& services) { g_services = services; }

std::shared_ptr<CameraSession> CurrentSession() { return g_session; }

std::shared_ptr<CIPCameraControl> CurrentControl() { return g_session ? g_session->control() : nullptr; }

std::shared_ptr<CIPCameraStream> CurrentStream() { return g_session ? g_session->stream() : nullptr; }

bool ConnectCurrentCamera(const std::string& ip)
{
    if (g_session || !g_services.keeper)
        return false;
    CameraEndpoint endpoint{ip, g_services.streamPort, g_services.controlPort, g_services.udpPort,
                            g_services.controlTimeouts};
    auto session = CameraSession::Create(std::move(endpoint), std::make_shared<PanelSessionObserver>(), g_services.sinks);
    g_session = session;
    if (!session->Start(*g_services.keeper)) {
        g_session.reset();
        return false;
    }
    return true;
}

void DisconnectCurrentCamera()
{
    if (!g_session)
        return;
    g_session->SetDpcActive(false);
    g_session->Stop();
}

void ForgetEndedSession(uint64_t sessionId)
{
    if (g_session && g_session->id() == sessionId)
        g_session.reset();
}

void SetCurrentSession(std::shared_ptr<CameraSession> session) { g_session = std::move(session); }

}  // namespace lv
