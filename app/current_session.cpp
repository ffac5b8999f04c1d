/*
 * Keeps the window's one camera session in the context. Connect creates and starts it, Disconnect
 * asks it to stop, and ForgetEndedSession drops it once it has ended. Control and stream are
 * fetched through the session on each call, never stored.
 */
#include "app/current_session.h"

#include "app/context.h"
#include "base/thread_keeper.h"
#include "panels/session_view.h"

namespace lv {

void SetCameraServices(AppContext& context, const CameraServices& services) { context.services = services; }

std::shared_ptr<CameraSession> CurrentSession(const AppContext& context) { return context.session; }

std::shared_ptr<CIPCameraControl> CurrentControl(const AppContext& context)
{
    return context.session ? context.session->control() : nullptr;
}

std::shared_ptr<CIPCameraStream> CurrentStream(const AppContext& context)
{
    return context.session ? context.session->stream() : nullptr;
}

bool ConnectCurrentCamera(AppContext& context, const std::string& ip)
{
    const CameraServices& services = context.services;
    // Refuses while any session exists, including one still ending, and when no thread keeper was
    // set.
    if (context.session || !services.keeper)
        return false;
    CameraEndpoint endpoint{ip, services.streamPort, services.controlPort, services.udpPort,
                            services.controlTimeouts};
    auto session =
        CameraSession::Create(std::move(endpoint), std::make_shared<PanelSessionObserver>(context), services.sinks);
    // Made current before Start and cleared again if Start fails, so a failed connect leaves no
    // session behind.
    context.session = session;
    if (!session->Start(*services.keeper)) {
        context.session.reset();
        return false;
    }
    return true;
}

void DisconnectCurrentCamera(AppContext& context)
{
    if (!context.session)
        return;
    // Dead-pixel mode is switched off before the session is told to stop.
    context.session->SetDpcActive(false);
    context.session->Stop();
}

void ForgetEndedSession(AppContext& context, uint64_t sessionId)
{
    // The id check means the end of any other session leaves the current one in place.
    if (context.session && context.session->id() == sessionId)
        context.session.reset();
}

void SetCurrentSession(AppContext& context, std::shared_ptr<CameraSession> session)
{
    context.session = std::move(session);
}

}  // namespace lv
