#include "panels/ptz_panel.h"

#include <memory>

#include "base/job_runner.h"
#include "base/trace.h"
#include "app/context.h"
#include "app/current_session.h"
#include "app/operator_messages.h"
#include "control/camera_control.h"
#include "control/head_commands.h"
#include "ops/camera_operations.h"
#include "panels/firmware_upgrade.h"
#include "panels/presets.h"
#include "panels/stream_info.h"
#include "panels/surface_helpers.h"

namespace lv {

using namespace ptzctl;

namespace {

// The eight movement buttons and the head movement each one starts and stops.
const struct {
    int button;
    const char* movement;
} kMoveButtons[] = {
    {kUp, "up"},
    {kDown, "down"},
    {kLeft, "left"},
    {kRight, "right"},
    {kFocusMinus, "focus-near"},
    {kFocusPlus, "focus-far"},
    {kZoomMinus, "zoom-out"},
    {kZoomPlus, "zoom-in"},
};

const HeadMovement* MovementOf(int button)
{
    for (const auto& b : kMoveButtons)
        if (b.button == button)
            return FindHeadMovement(b.movement);
    return nullptr;
}

// One toggle for all eight buttons: a click starts its movement unless one is under way, and
// otherwise sends its own stop, whichever movement runs. The toggle flips even when the send
// fails, as the head is never asked what it does.
void Move(AppContext& context, CameraSession* camera, const HeadMovement& movement)
{
    if (context.g_ptzPanel.moving == 0) {
        ops::StartHeadMovement(camera, movement);
        context.g_ptzPanel.moving = 1;
    } else {
        ops::StopHeadMovement(camera, movement);
        context.g_ptzPanel.moving = 0;
    }
}

void ShowLensCorrection(const AppContext& context, const QueryResult<LensCorrection>& result)
{
    if (!result) {
        if (result.failure() == QueryFailure::kNotConnected)
            ShowMessage(context, kNotConnectedMessage);
        else if (result.failure() == QueryFailure::kNoReply)
            ShowMessage(context, "recv adjust zoom failed", "");
        return;
    }
    // Fewer than 8 bytes: nothing to show.
    if (!result->complete)
        return;
    if (ControlSurface* view = context.g_ptzPanel.view)
        view->setText(kLensValue, std::to_string(result->value));
    switch (result->state) {
    case -1: ShowMessage(context, "Gasket thicker", "Warning"); break;
    case 1: ShowMessage(context, "Gasket thinner", "Warning"); break;
    case 0: ShowMessage(context, "Corrected to normal", "Warning"); break;
    default: ShowMessage(context, "Receive error, to confirm the control is connected or not!", "Error"); break;
    }
}

// The camera measures its lens for up to 30 s: the window stays live meanwhile.
void StartLensCorrection(AppContext& context, const std::shared_ptr<CIPCameraControl>& control)
{
    if (context.g_jobRunner)
        context.g_jobRunner->run<QueryResult<LensCorrection>>([control](JobContext&) { return control->AdjustZoom(); },
            [&context](const QueryResult<LensCorrection>& result) { ShowLensCorrection(context, result); });
}

}  // namespace

void PtzPanel::OnCreate(ControlSurface& view, AppContext& context)
{
    m_context = &context;
    m_view = &view;
    context.g_ptzPanel.view = &view;
    if (!context.g_ptzPanel.recordMade) {
        Trace("CPTZDlg::CPTZDlg\n");
        context.g_ptzPanel.m_pPTZInfo.fill(0);
        context.g_ptzPanel.recordMade = true;
    }

    view.setColumns(kPresetList, {{"", 30}, {"ID", 50}, {"Preset Name", 80}, {"Interval time", 45}});
    view.setItems(kCruiseGroup, {"1", "2", "3", "4"});
    view.setCurrentIndex(kCruiseGroup, 0);

    // The head controls stay as the form has them (disabled) unless a pan/tilt camera is up.
    const StreamInfo stream = CurrentStreamInfo(context);
    if (!stream.connected || !stream.ptz)
        return;
    if (stream.irLed)
        EnableAll(view, {kIrLedOff, kIrLedOn}, true);
    EnableAll(view,
              {kExposureOn, kExposureOff, kApertureOn, kApertureOff, kUp, kDown, kLeft, kRight, kZoomPlus,
               kZoomMinus, kFocusPlus, kFocusMinus, kAutoFocus, kManualFocus, kSetupPresetPosition,
               kChooseHeadFile, kUpdateHead, kPresetList, kCruiseGroupLabel, kPresetIdLabel, kPresetNameLabel,
               kCruiseIntervalLabel, kSecondsLabel, kCruiseGroup, kPresetId, kPresetName, kCruiseInterval,
               kAddPreset, kDeletePreset, kAutoCruise, kHeadVersionLabel, kHeadVersion},
              true);

    RefreshPresets(context);
    // The version the control connection read at its connect; "0.0" until it has one.
    if (const auto control = CurrentControl(context)) {
        if (const std::string version = control->YTVersion(); !version.empty())
            view.setText(kHeadVersion, version);
    }
}

void PtzPanel::OnDestroy()
{
    if (context().g_ptzPanel.view == m_view)
        context().g_ptzPanel.view = nullptr;
    m_view = nullptr;
}

void PtzPanel::OnCommand(int id)
{
    if (!m_view)
        return;
    ControlSurface& view = *m_view;
    // The head firmware file is chosen without a camera.
    if (id == kChooseHeadFile) {
        ChooseHeadFirmwareFile(context());
        return;
    }
    const std::shared_ptr<CIPCameraControl> control = CurrentControl(context());
    if (!control) {
        ShowMessage(context(), kNotConnectedMessage);
        return;
    }
    const std::shared_ptr<CameraSession> session = CurrentSession(context());
    CameraSession* const camera = session.get();
    if (const HeadMovement* movement = MovementOf(id)) {
        Move(context(), camera, *movement);
        return;
    }
    // A failed send of these is not reported.
    switch (id) {
    case kExposureOn: ops::SetExposureMode(camera, true); break;
    case kExposureOff: ops::SetExposureMode(camera, false); break;
    // "IR led on"/"IR led off" move the IR-cut filter, 1:84 with 1 or 0.
    case kIrLedOn: ops::SetIrCut(camera, 1); break;
    case kIrLedOff: ops::SetIrCut(camera, 0); break;
    case kApertureOn: ops::SetAperture(camera, true); break;
    case kApertureOff: ops::SetAperture(camera, false); break;
    case kSpecificLensCorrection: ops::SpecificLensCorrection(camera); break;
    case kAutoFocus: ops::AutoFocus(camera); break;
    case kManualFocus: ops::ManualFocus(camera); break;
    case kSetupPresetPosition: ops::SetupPresetPosition(camera); break;
    case kLensCorrection: StartLensCorrection(context(), control); break;
    case kCruiseGroup: ShowCruise(context(), view, view.currentIndex(kCruiseGroup)); break;
    case kAddPreset: AddPreset(context(), view, camera); break;
    case kDeletePreset: DeletePreset(context(), view, camera); break;
    case kAutoCruise: SetAutoCruise(context(), view, camera); break;
    case kUpdateHead: UpdateHeadFirmware(context()); break;
    default: break;
    }
}

void PtzPanel::OnListClick()
{
    if (!m_view)
        return;
    const int row = m_view->selectionMark(kPresetList);
    if (row < 0)
        return;
    std::string id = m_view->cellText(kPresetList, row, 1);
    if (id.size() > 3)
        id.resize(3);
    m_view->setText(kPresetId, id);
}

}  // namespace lv
