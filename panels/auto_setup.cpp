#include "panels/auto_setup.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "base/job_runner.h"
#include "app/context.h"
#include "app/current_session.h"
#include "app/operator_messages.h"
#include "app/station_change_lines.h"
#include "panels/address_assignment.h"
#include "ops/auto_setup_sequence.h"
#include "panels/image_panel.h"
#include "panels/network_panel.h"
#include "ops/session_setup_camera.h"

namespace lv {

namespace {

constexpr char kButtonText[] = "Auto  Setup";
// At the program's end the sequence is given this long to switch the lights off; it needs one
// wait slice and one send.
constexpr auto kExitWait = std::chrono::seconds(5);

}  // namespace

// One press of the button, from the MAC step to the summary, shared by the UI thread and the
// sequence's job.
struct AutoSetupRun {
    std::stop_source stop;      // Disconnect or the program's end
    bool endSession = false;    // UI: Disconnect came meanwhile; it ends the session after the sequence
    bool sequenceQueued = false;   // UI
    bool ended = false;            // UI: its summary (or its silent end) is done

    std::mutex mutex;           // guards sequenceDone
    std::condition_variable done;
    bool sequenceDone = false;  // the sequence's job has sent what it sends
};

namespace {

std::shared_ptr<AutoSetupRun> RunningNow(const AppContext& context)
{
    std::shared_ptr<AutoSetupRun> run = context.autoSetupRun.lock();
    return run && !run->ended ? run : nullptr;
}

std::string ButtonText(const AppContext& context)
{
    return context.autoSetupStep.empty() ? std::string(kButtonText) : "Auto setup: " + context.autoSetupStep;
}

void ShowStep(AppContext& context, std::string step)
{
    context.autoSetupStep = std::move(step);
    if (ControlSurface* view = context.g_netPanel.view)
        view->setText(netctl::kAutoSetup, ButtonText(context));
}

// The run is over; a Disconnect that came meanwhile now ends the connection it left up for
// the lights to go off.
void EndRun(AppContext& context, const std::shared_ptr<AutoSetupRun>& run)
{
    run->ended = true;
    ShowStep(context, {});
    if (run->endSession)
        DisconnectNetworkPanel(context);
}

void Finish(AppContext& context, const std::shared_ptr<AutoSetupRun>& run, const AutoSetupResult& result)
{
    EndRun(context, run);
    // Stopped by Disconnect or the program's end: nobody waits for the box then.
    if (result.stopped)
        return;
    if (result.irCutModeSet)
        context.g_imagePanel.irCutModeId = imgctl::kIrCutHw;
    ShowMessage(context, result.Summary(), result.Caption());
}

// Steps 2 to 5 once the MAC step is done: without a connected camera the run ends here,
// without a summary; else the picture tests and the switching mode run as a job.
void StartSequence(AppContext& context, const std::shared_ptr<AutoSetupRun>& run, const AutoSetupFlags& flags,
                   std::string macLine)
{
    std::shared_ptr<CameraSession> session = CurrentSession(context);
    const std::shared_ptr<CIPCameraStream> stream = CurrentStream(context);
    if (run->stop.stop_requested() || !CurrentControl(context) || !stream || !stream->m_bConnected || !session ||
        !context.g_jobRunner) {
        EndRun(context, run);
        return;
    }
    run->sequenceQueued = true;
    ShowStep(context, "starting");
    context.g_jobRunner->run<AutoSetupResult>(
        [session = std::move(session), flags, macLine = std::move(macLine), run,
         subject = CurrentStationSubject(context)](JobContext& job) {
            AutoSetupResult result;
            result.macLine = macLine;
            AutoSetupOptions options;
            const std::stop_token stop = run->stop.get_token();
            options.keepGoing = [&job, stop] { return !job.stopRequested() && !stop.stop_requested(); };
            options.onStep = [&job](int percent, SetupStep step) { job.progress(percent, SetupStepName(step)); };
            {
                SessionSetupCamera camera(session, options.keepGoing);
                RunAutoSetupSequence(camera, flags, options, result);
            }
            RecordAutoSetup(subject, result);
            {
                std::lock_guard lock(run->mutex);
                run->sequenceDone = true;
            }
            run->done.notify_all();
            return result;
        },
        [&context, run](AutoSetupResult result) { Finish(context, run, result); },
        [&context](int /*percent*/, const std::string& step) { ShowStep(context, step); });
}

}  // namespace

void AutoSetup(AppContext& context)
{
    const Settings& settings = context.settings;
    const AutoSetupFlags flags{settings.g_auto_mac_flag != 0, settings.g_auto_ir_flag != 0,
                               settings.g_auto_light_on_flag != 0, settings.g_auto_ir_switch_mod_flag != 0};
    std::shared_ptr<CIPCameraControl> control = CurrentControl(context);
    if (!control) {
        // As Change mac says it; without a camera the sequence ends here, without a summary.
        if (flags.mac)
            ShowMessage(context, kNotConnectedMessage);
        return;
    }
    if (!context.g_jobRunner)
        return;
    auto run = std::make_shared<AutoSetupRun>();
    context.autoSetupRun = run;
    if (!flags.mac) {
        StartSequence(context, run, flags, {});
        return;
    }
    // The MAC step waits for the settings lock: a job of its own, whose message (if any) the
    // operator sees before the picture tests begin.
    ShowStep(context, "MAC");
    context.g_jobRunner->run<MacChange>(
        [control = std::move(control), stepText = MacStepText(context), current = context.settings.g_mac,
         subject = CurrentStationSubject(context)](JobContext&) {
            return AssignNextMac(control, stepText, current, subject);
        },
        [&context, run, flags](MacChange change) {
            const int assigned = ShowMacChange(context, change);
            // An unreadable settings file stops the whole run: nothing else goes to the camera.
            if (change.refused) {
                EndRun(context, run);
                return;
            }
            StartSequence(context, run, flags,
                          std::string(assigned >= 0 ? setuptext::kMacSucceed : setuptext::kMacFailed));
        });
}

bool StopAutoSetupForDisconnect(const AppContext& context)
{
    const std::shared_ptr<AutoSetupRun> run = RunningNow(context);
    if (!run)
        return false;
    run->endSession = true;
    run->stop.request_stop();
    return true;
}

void StopAutoSetupBeforeExit(const AppContext& context)
{
    const std::shared_ptr<AutoSetupRun> run = RunningNow(context);
    if (!run)
        return;
    run->ended = true;
    run->stop.request_stop();
    if (!run->sequenceQueued)
        return;
    std::unique_lock lock(run->mutex);
    run->done.wait_for(lock, kExitWait, [&run] { return run->sequenceDone; });
}

void ShowAutoSetupStep(const AppContext& context, ControlSurface& view)
{
    if (!context.autoSetupStep.empty())
        view.setText(netctl::kAutoSetup, ButtonText(context));
}

}  // namespace lv
