#include "panels/auto_setup.h"

#include <memory>
#include <string>

#include "app/base/job_runner.h"
#include "app/context.h"
#include "app/current_session.h"
#include "app/operator_messages.h"
#include "panels/address_assignment.h"
#include "panels/auto_setup_sequence.h"
#include "panels/image_panel.h"
#include "panels/network_panel.h"
#include "panels/session_setup_camera.h"

namespace lv {

namespace {

constexpr char kButtonText[] = "Auto  Setup";

// UI: the step the running sequence is at, empty while none runs.
std::string g_autoSetupStep;

std::string ButtonText()
{
    return g_autoSetupStep.empty() ? std::string(kButtonText) : "Auto setup: " + g_autoSetupStep;
}

void ShowStep(std::string step)
{
    g_autoSetupStep = std::move(step);
    if (ControlSurface* view = g_netPanel.view)
        view->setText(netctl::kAutoSetup, ButtonText());
}

void Finish(const AutoSetupResult& result)
{
    ShowStep({});
    // Only when the program ends while the sequence runs; nobody waits for the box then.
    if (result.stopped)
        return;
    if (result.irCutModeSet)
        g_imagePanel.irCutModeId = imgctl::kIrCutHw;
    ShowMessage(result.Summary(), result.Caption());
}

}  // namespace

void AutoSetup()
{
    const AutoSetupFlags flags{g_auto_mac_flag != 0, g_auto_ir_flag != 0, g_auto_light_on_flag != 0,
                               g_auto_ir_switch_mod_flag != 0};
    // ChangeMac reads the step box and writes the settings: UI work, and a message of its own
    // when it fails.
    std::string macLine;
    if (flags.mac)
        macLine = ChangeMac() >= 0 ? setuptext::kMacSucceed : setuptext::kMacFailed;

    // Without a connected camera the sequence ends here, without a summary.
    if (!CurrentControl())
        return;
    const std::shared_ptr<CIPCameraStream> stream = CurrentStream();
    if (!stream || !stream->m_bConnected)
        return;
    std::shared_ptr<CameraSession> session = CurrentSession();
    if (!session || !g_jobRunner)
        return;

    ShowStep("starting");
    g_jobRunner->run<AutoSetupResult>(
        [session = std::move(session), flags, macLine](JobContext& job) {
            AutoSetupResult result;
            result.macLine = macLine;
            AutoSetupOptions options;
            options.keepGoing = [&job] { return !job.stopRequested(); };
            options.onStep = [&job](int percent, const std::string& step) { job.progress(percent, step); };
            SessionSetupCamera camera(session, options.keepGoing);
            RunAutoSetupSequence(camera, flags, options, result);
            return result;
        },
        [](AutoSetupResult result) { Finish(result); },
        [](int /*percent*/, const std::string& step) { ShowStep(step); });
}

void ShowAutoSetupStep(ControlSurface& view)
{
    if (!g_autoSetupStep.empty())
        view.setText(netctl::kAutoSetup, ButtonText());
}

}  // namespace lv
