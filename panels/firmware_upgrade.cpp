#include "panels/firmware_upgrade.h"

#include "app/context.h"
#include "app/current_session.h"
#include "app/file_chooser.h"
#include "app/operator_messages.h"
#include "app/station_change_lines.h"
#include "base/job_runner.h"
#include "control/camera_control.h"
#include "deadpixel/dpc_display.h"
#include "device/head_upgrade.h"
#include "device/held_transfers.h"
#include "ops/operator_texts.h"
#include "panels/network_panel.h"

namespace lv {

namespace {
constexpr char kCannotOpen[] = "Failed to open the file!";
constexpr char kDamaged[] = "The upgrade file has been damaged!";
constexpr char kHeadFileFailed[] = "Open BIN file failed !";
}  // namespace

void ShowUpgradeOutcome(AppContext& context, const UpgradeResult& result, int percent)
{
    if (result) {
        ResetDpcDisplayAfterUpgrade(context);
        ShowMessage(context, kUpdatingCompleted);
        return;
    }
    if (CutShort(result.failure())) {
        // The camera holds part of an image: the operator must know, and how far it got.
        if (ControlSurface* view = context.g_netPanel.view)
            view->setProgress(netctl::kUpgradeProgress, 0);
        ShowMessage(context, UpdatingFailedText(percent, result.failure()));
        return;
    }
    switch (result.failure()) {
    case UpgradeFailure::kNotConnected: ShowMessage(context, kNotConnectedMessage); break;
    case UpgradeFailure::kCannotOpen: ShowMessage(context, kCannotOpen); break;
    case UpgradeFailure::kDamaged:
    case UpgradeFailure::kTooLarge: ShowMessage(context, kDamaged); break;
    // The camera refuses the three-sizes layout without a word; a transfer the operator stopped
    // (Disconnect, closing the window) needs no word either.
    default: break;
    }
}

void ManualUpgrade(AppContext& context)
{
    const std::string path = ChooseUpgradeFile(context, "wiu");
    const std::shared_ptr<CameraSession> session = CurrentSession(context);
    if (path.empty() || !session || !session->control() || !context.g_jobRunner)
        return;
    context.g_jobRunner->run<TransferEnd>(
        [session, path, subject = CurrentStationSubject(context)](JobContext& job) {
            TransferHooks hooks;
            hooks.keepGoing = [&job] { return !job.stopRequested(); };
            hooks.progress = [&job](int percent) { job.progress(percent); };
            TransferEnd end = SendCameraFirmware(*session, path, hooks);
            RecordFirmwareChange(subject, "upgrade", path, end.result, end.percent);
            return end;
        },
        [&context](const TransferEnd& end) { ShowUpgradeOutcome(context, end.result, end.percent); },
        [&context](int percent, const std::string&) {
            if (ControlSurface* view = context.g_netPanel.view)
                view->setProgress(netctl::kUpgradeProgress, percent);
        });
}

void ChooseHeadFirmwareFile(AppContext& context)
{
    context.g_ptzPanel.m_szYTFile = ChooseUpgradeFile(context, "*.bin");
}

void UpdateHeadFirmware(AppContext& context)
{
    const std::shared_ptr<CameraSession> session = CurrentSession(context);
    // The panel is busy while a head upgrade's watch runs (its job lasts as long): a second
    // press then starts nothing.
    if (!session || !session->control() || !context.g_jobRunner || context.g_jobRunner->busy())
        return;
    StartHeadUpgrade(*context.g_jobRunner, session, context.g_ptzPanel.m_szYTFile, [&context](UpgradeResult result) {
        // Not connected is silent here; a head file too large to number counts as unreadable. An
        // upgrade cut short has been told by the session.
        if (!result && (result.failure() == UpgradeFailure::kCannotOpen || result.failure() == UpgradeFailure::kTooLarge))
            ShowMessage(context, kHeadFileFailed);
    }, [path = context.g_ptzPanel.m_szYTFile, subject = CurrentStationSubject(context)](const HeadUpgradeEnd& end) {
        RecordHeadFirmwareChange(subject, path, end);
    });
}

}  // namespace lv
