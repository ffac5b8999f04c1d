#include "deadpixel/dpc_panel.h"

#include <memory>

#include "base/job_runner.h"
#include "app/context.h"
#include "app/current_session.h"
#include "app/operator_messages.h"
#include "deadpixel/dpc_display.h"
#include "ops/dpc_search_wait.h"
#include "ops/camera_operations.h"
#include "ops/operator_texts.h"

namespace lv {

namespace {

// What the current session's last handshake told; a session that has had none is taken for a
// camera without a head.
DpcCamera CurrentDpcCamera()
{
    const std::shared_ptr<CameraSession> session = CurrentSession(SharedContext());
    if (!session || session->id() != SharedContext().dpcCameraSession)
        return {};
    return SharedContext().dpcCamera;
}

// Whether the current control connection is open; otherwise the operator is told and the
// button changes nothing.
bool ControlOpen()
{
    const std::shared_ptr<CIPCameraControl> control = CurrentControl(SharedContext());
    if (!control || !control->m_bConnected) {
        ShowMessage(kNotConnectedMessage);
        return false;
    }
    return true;
}

void ShowTimeoutTrouble(DpcTimeoutTrouble trouble)
{
    if (trouble != DpcTimeoutTrouble::kNone)
        ShowMessage(kDpcTimeoutTrouble, "Warning");
}

// The end of a search step that waited: shown if its camera is still the current one and
// Disconnect has not reset the display meanwhile.
void EndSearchWait(uint64_t sessionId, DpcSearchPath path, const DpcReading& reading)
{
    const std::shared_ptr<CameraSession> session = CurrentSession(SharedContext());
    if (!session || session->id() != sessionId || session->StopRequested())
        return;
    ShowDpcSearching(false);
    if (reading.failure == QueryFailure::kNotConnected)
        ShowMessage(kNotConnectedMessage);
    PanelDpcDisplay display(session);
    ShowTimeoutTrouble(DpcProcedure(SharedContext().g_dpcProgress, display, CurrentDpcCamera()).EndSearch(path, reading));
}

// 1:50 and the camera's answer, off the UI thread.
void RunSearchWait(const std::shared_ptr<CameraSession>& session, DpcSearchPath path)
{
    ShowDpcSearching(true);
    SharedContext().g_jobRunner->run<DpcReading>(
        [session, path](JobContext& job) { return WaitForSearchAnswer(*session, path, job.stopToken()); },
        [sessionId = session->id(), path](DpcReading reading) { EndSearchWait(sessionId, path, reading); });
}

// A step that is one bare command: sent, then shown. The camera restarts after each of them.
void SendStep(ops::OpResult (*send)(CameraSession*), void (DpcProcedure::*sent)())
{
    if (!ControlOpen())
        return;
    const std::shared_ptr<CameraSession> session = CurrentSession(SharedContext());
    send(session.get());
    PanelDpcDisplay display(session);
    DpcProcedure procedure(SharedContext().g_dpcProgress, display);
    (procedure.*sent)();
}

}  // namespace

void ApplyDpcState(const DpcStateEvent& event)
{
    PanelDpcDisplay display(CurrentSession(SharedContext()));
    DpcProcedure procedure(SharedContext().g_dpcProgress, display, CurrentDpcCamera());
    if (event.query.stage == DpcQueryOutcome::Stage::kAsking)
        procedure.QueryStarted();
    else
        procedure.QueryEnded(event.query);
}

void KeepDpcCamera(uint64_t session, const CameraIdentity& identity)
{
    SharedContext().dpcCameraSession = session;
    SharedContext().dpcCamera = {identity.caps.ptz, identity.camType};
}

void OnDpcMode() { SendStep(ops::EnterDpcMode, &DpcProcedure::ModeSent); }

void OnDpcSearch()
{
    if (!ControlOpen())
        return;
    const std::shared_ptr<CameraSession> session = CurrentSession(SharedContext());
    PanelDpcDisplay display(session);
    DpcProcedure procedure(SharedContext().g_dpcProgress, display, CurrentDpcCamera());
    const DpcSearchPath path = procedure.BeginSearch();
    if (path == DpcSearchPath::kNothing)
        return;
    if (WaitsForReply(path)) {
        // The program always has its runner of long operations; the wait never blocks the
        // UI thread.
        if (SharedContext().g_jobRunner)
            RunSearchWait(session, path);
        return;
    }
    ops::DpcSearchStep(session.get());
    procedure.EndSearch(path);
}

void OnDpcDelete() { SendStep(ops::DeleteDeadPixels, &DpcProcedure::DeleteSent); }

}  // namespace lv
