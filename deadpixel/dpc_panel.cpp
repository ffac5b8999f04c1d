#include "deadpixel/dpc_panel.h"

#include <memory>

#include "base/job_runner.h"
#include "app/context.h"
#include "app/current_session.h"
#include "app/operator_messages.h"
#include "app/station_change_lines.h"
#include "deadpixel/dpc_display.h"
#include "ops/dpc_search_wait.h"
#include "ops/camera_operations.h"
#include "ops/operator_texts.h"

namespace lv {

namespace {

// What the current session's last handshake told; a session that has had none is taken for a
// camera without a head.
DpcCamera CurrentDpcCamera(const AppContext& context)
{
    const std::shared_ptr<CameraSession> session = CurrentSession(context);
    if (!session || session->id() != context.dpcCameraSession)
        return {};
    return context.dpcCamera;
}

// Whether the current control connection is open; otherwise the operator is told and the
// button changes nothing.
bool ControlOpen(const AppContext& context)
{
    const std::shared_ptr<CIPCameraControl> control = CurrentControl(context);
    if (!control || !control->m_bConnected) {
        ShowMessage(context, kNotConnectedMessage);
        return false;
    }
    return true;
}

void ShowTimeoutTrouble(const AppContext& context, DpcTimeoutTrouble trouble)
{
    if (trouble != DpcTimeoutTrouble::kNone)
        ShowMessage(context, kDpcTimeoutTrouble, "Warning");
}

// The end of a search step that waited: shown if its camera is still the current one and
// Disconnect has not reset the display meanwhile.
void EndSearchWait(AppContext& context, uint64_t sessionId, DpcSearchPath path, const DpcReading& reading)
{
    const std::shared_ptr<CameraSession> session = CurrentSession(context);
    if (!session || session->id() != sessionId || session->StopRequested())
        return;
    ShowDpcSearching(context, false);
    if (reading.failure == QueryFailure::kNotConnected)
        ShowMessage(context, kNotConnectedMessage);
    PanelDpcDisplay display(context, session);
    DpcProcedure procedure(context.g_dpcProgress, display, CurrentDpcCamera(context));
    ShowTimeoutTrouble(context, procedure.EndSearch(path, reading));
}

// 1:50 and the camera's answer, off the UI thread.
void RunSearchWait(AppContext& context, const std::shared_ptr<CameraSession>& session, DpcSearchPath path)
{
    ShowDpcSearching(context, true);
    context.g_jobRunner->run<DpcReading>(
        [session, path](JobContext& job) { return WaitForSearchAnswer(*session, path, job.stopToken()); },
        [&context, sessionId = session->id(), path](DpcReading reading) {
            EndSearchWait(context, sessionId, path, reading);
        });
}

// A step that is one bare command: sent, then shown. The camera restarts after each of them.
ops::OpResult SendStep(AppContext& context, ops::OpResult (*send)(CameraSession*), void (DpcProcedure::*sent)())
{
    if (!ControlOpen(context))
        return ops::OpResult::kNoConnection;
    const std::shared_ptr<CameraSession> session = CurrentSession(context);
    const ops::OpResult result = send(session.get());
    PanelDpcDisplay display(context, session);
    DpcProcedure procedure(context.g_dpcProgress, display);
    (procedure.*sent)();
    return result;
}

}  // namespace

void ApplyDpcState(AppContext& context, const DpcStateEvent& event)
{
    PanelDpcDisplay display(context, CurrentSession(context));
    DpcProcedure procedure(context.g_dpcProgress, display, CurrentDpcCamera(context));
    if (event.query.stage == DpcQueryOutcome::Stage::kAsking)
        procedure.QueryStarted();
    else
        procedure.QueryEnded(event.query);
}

void KeepDpcCamera(AppContext& context, uint64_t session, const CameraIdentity& identity)
{
    context.dpcCameraSession = session;
    context.dpcCamera = {identity.caps.ptz, identity.camType};
}

void OnDpcMode(AppContext& context) { SendStep(context, ops::EnterDpcMode, &DpcProcedure::ModeSent); }

void OnDpcSearch(AppContext& context)
{
    if (!ControlOpen(context))
        return;
    const std::shared_ptr<CameraSession> session = CurrentSession(context);
    PanelDpcDisplay display(context, session);
    DpcProcedure procedure(context.g_dpcProgress, display, CurrentDpcCamera(context));
    const DpcSearchPath path = procedure.BeginSearch();
    if (path == DpcSearchPath::kNothing)
        return;
    if (WaitsForReply(path)) {
        // The program always has its runner of long operations; the wait never blocks the
        // UI thread.
        if (context.g_jobRunner)
            RunSearchWait(context, session, path);
        return;
    }
    ops::DpcSearchStep(session.get());
    procedure.EndSearch(path);
}

// The procedure's last step: the camera applies the correction and restarts.
void OnDpcDelete(AppContext& context)
{
    RecordSent(context, "dpc", SendStep(context, ops::DeleteDeadPixels, &DpcProcedure::DeleteSent), {{"step", "delete"}});
}

}  // namespace lv
