/*
 * Carries the current camera session's events from the session's threads to the panels. Each event
 * is copied into a task posted to the UI thread. There ApplySessionEvent filters it by session and
 * hands it by type to the network panel, the PTZ panel, the context or the dead-pixel code. A
 * panel that is not shown gets no text, but the context's own state still changes.
 */
#include "panels/session_view.h"

#include "base/overloaded.h"
#include "app/context.h"
#include "app/current_session.h"
#include "app/operator_messages.h"
#include "app/ui_thread.h"
#include "deadpixel/dpc_panel.h"
#include "ops/operator_texts.h"
#include "panels/network_panel.h"
#include "panels/ptz_panel.h"

namespace lv {

namespace {

void ShowIdentity(AppContext& context, const IdentityEvent& e)
{
    // Only a width that maps to a known index (0 or more) replaces the stored resolution index; an
    // unknown width keeps the previous one.
    if (const int index = ResolutionIndexForWidth(e.width); index >= 0)
        context.g_resolutionIndex = index;
    // The texts reach the network panel only while its view exists; they are not kept here for a
    // later panel.
    if (ControlSurface* view = context.g_netPanel.view) {
        view->setText(netctl::kCamVersion, e.identity.version);
        view->setText(netctl::kCamDesc, e.identity.description);
    }
}

void ShowStatus(AppContext& context, const StatusEvent& e)
{
    // While the control connection is down the state shows as connecting, not connected.
    if (e.status == SessionStatus::kControlDown) {
        // Not "Connected" while every send would fail; the worker keeps trying.
        context.g_connectState = kConnecting;
        if (ControlSurface* view = context.g_netPanel.view)
            view->setText(netctl::kStatus, g_connectStateText[kConnecting]);
        return;
    }
    // Statuses other than control down and control up leave the state as it is.
    if (e.status != SessionStatus::kControlUp)
        return;
    context.g_connectState = kConnected;
    if (ControlSurface* view = context.g_netPanel.view) {
        // Each new control connection starts with an empty upgrade bar.
        view->setProgress(netctl::kUpgradeProgress, 0);
        view->setText(netctl::kStatus, g_connectStateText[kConnected]);
    }
}

void ShowProgress(AppContext& context, const ProgressEvent& e)
{
    // Firmware progress goes to the network panel's bar; any other channel goes to the PTZ panel's
    // head upgrade bar.
    if (e.channel == ProgressChannel::kFirmware) {
        if (ControlSurface* view = context.g_netPanel.view)
            view->setProgress(netctl::kUpgradeProgress, e.percent);
    } else if (ControlSurface* view = context.g_ptzPanel.view) {
        view->setProgress(ptzctl::kHeadUpgradeProgress, e.percent);
    }
}

}  // namespace

void PanelSessionObserver::OnSessionEvent(const SessionEvent& event)
{
    // The posted task holds its own copy of the event, so the caller's event need not outlive this
    // call. The context is taken by reference, which the rule that it outlives every session
    // allows.
    PostToUi([&context = m_context, event] { ApplySessionEvent(context, event); });
}

void ApplySessionEvent(AppContext& context, const SessionEvent& event)
{
    // An end is handled before the current-session check, so the ended session is forgotten even
    // when it is no longer current.
    if (const auto* status = std::get_if<StatusEvent>(&event.what); status && status->status == SessionStatus::kEnded) {
        ForgetEndedSession(context, event.session);
        return;
    }
    const std::shared_ptr<CameraSession> current = CurrentSession(context);
    // Events of another session, or of the current one once its stop is requested, are dropped, so
    // a session being disconnected cannot rewrite the panels.
    if (!current || current->id() != event.session || current->StopRequested())
        return;
    std::visit(Overloaded{
                   [&context, &event](const IdentityEvent& e) {
                       ShowIdentity(context, e);
                       KeepDpcCamera(context, event.session, e.identity);
                   },
                   [&context](const StatusEvent& e) { ShowStatus(context, e); },
                   [&context](const HeadVersionEvent& e) {
                       if (ControlSurface* view = context.g_ptzPanel.view)
                           view->setText(ptzctl::kHeadVersion, e.version);
                   },
                   [](const SnapshotEvent&) {},
                   [&context](const ProgressEvent& e) { ShowProgress(context, e); },
                   [&context](const HeadUpgradeEvent& e) {
                       // Modal: returns once the operator has closed the box.
                       ShowMessage(context, HeadUpgradeText(e));
                       // The follow-up is optional and runs only after the box is closed.
                       if (e.then)
                           e.then();
                   },
                   [&context](const DpcStateEvent& e) { ApplyDpcState(context, e); },
               },
               event.what);
}

}  // namespace lv
