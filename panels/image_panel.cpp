/*
 * Connects the image settings tab's controls to commands on the window's current camera session.
 * OnCreate records the view in g_imagePanel so it can be found later, and puts back the saved
 * radio choices and auto-setup flags. It enables the resolution and IR-cut controls from the
 * resolution index and the stream's capabilities. OnCommand works in two stages. First it stores
 * the settings-only flags and the remembered choices. Then it sends the matching operation, but
 * only when a control connection exists. OnDestroy unregisters the view, and later commands are
 * ignored.
 */
#include "panels/image_panel.h"

#include <string_view>

#include "app/context.h"
#include "app/current_session.h"
#include "app/operator_messages.h"
#include "control/camera_control.h"
#include "ops/camera_operations.h"
#include "ops/settings.h"
#include "panels/stream_info.h"
#include "panels/surface_helpers.h"

namespace lv {

using namespace imgctl;

namespace {

// Radio groups for CheckRadio, which marks the saved id among the group's buttons.
constexpr std::initializer_list<int> kFormatGroup = {kFormatP, kFormatN};
constexpr std::initializer_list<int> kLightGroup = {kNatureLight, kUnnaturalLight};
constexpr std::initializer_list<int> kIrCutGroupIds = {kIrCutHwSw, kIrCutHw};
constexpr std::initializer_list<int> kResolutionGroup = {kRes1280, kRes960};

void StoreFlag(int32_t& flag, std::string_view key, bool ticked)
{
    // The in-memory flag is kept as 0 or 1 and written to the stored settings at the same time, so
    // both agree.
    flag = ticked ? 1 : 0;
    WriteAutoSetFlag(key, ticked);
}

// The radio buttons and the choice of the camera's commands each stands for.
ops::IrCutMode IrCutModeOf(int radioId)
{
    // Every id other than kIrCutHwSw selects hardware-only switching.
    return radioId == kIrCutHwSw ? ops::IrCutMode::kHardwareAndSoftware : ops::IrCutMode::kHardware;
}

// "Open a set of lights" to "Open four sets of lights": how many sets each button opens.
int LightSetsOf(int button)
{
    switch (button) {
    case kOneLightSet: return 1;
    case kTwoLightSets: return 2;
    case kThreeLightSets: return 3;
    case kFourLightSets: return 4;
    // Never reached from OnCommand, which calls this only for the four set buttons.
    default: return 0;
    }
}

}  // namespace

void SetIrCut(const AppContext& context, int value)
{
    // Nothing is sent when the current stream reports no IR-cut filter.
    if (CurrentStreamInfo(context).irCut)
        ops::SetIrCut(CurrentSession(context).get(), value);
}

void SetLight(const AppContext& context, int value)
{
    // Value 0 means on and any other value means off; kLightOn passes 0 and kLightOff passes 1.
    ops::SetLight(CurrentSession(context).get(), value == 0 ? ops::Light::kOn : ops::Light::kOff);
}

void IrDaytime(const AppContext& context) { ops::IrDaytime(CurrentSession(context).get()); }

int SetIrCutMode(AppContext& context, int radioId)
{
    // The choice is stored only when the operation reports kSent. The result is -1 on failure and
    // 0 on success; OnCommand ignores it.
    if (ops::SetIrCutMode(CurrentSession(context).get(), IrCutModeOf(radioId)) != ops::OpResult::kSent)
        return -1;
    context.g_imagePanel.irCutModeId = radioId;
    return 0;
}

void ImagePanel::OnCreate(ControlSurface& view, AppContext& context)
{
    m_context = &context;
    m_view = &view;
    // Registering the view lets code outside the panel reach it. OnDestroy clears it again.
    context.g_imagePanel.view = &view;
    CheckRadio(view, kFormatGroup, context.g_imagePanel.formatId);
    CheckRadio(view, kLightGroup, context.g_imagePanel.lightModeId);
    CheckRadio(view, kIrCutGroupIds, context.g_imagePanel.irCutModeId);

    // Only a 1280- or 960-wide camera can switch between those two sizes.
    const int resolutionIndex = context.g_resolutionIndex;
    // Index 0 disables the size controls. Any index other than 0, 1 or 2 leaves them as the form
    // built them.
    if (resolutionIndex == 0) {
        EnableAll(view, {kRes1280, kRes960, kSetResolution}, false);
    } else if (resolutionIndex == 1 || resolutionIndex == 2) {
        EnableAll(view, {kRes1280, kRes960, kSetResolution}, true);
        CheckRadio(view, kResolutionGroup, context.g_imagePanel.resolutionId);
    }

    // The flags are stored as integers, and any nonzero value shows as ticked.
    view.setChecked(kAutoIr, context.settings.g_auto_ir_flag != 0);
    view.setChecked(kAutoLightOn, context.settings.g_auto_light_on_flag != 0);
    view.setChecked(kAutoIrSwitchMode, context.settings.g_auto_ir_switch_mod_flag != 0);

    const StreamInfo stream = CurrentStreamInfo(context);
    // The group is only ever enabled here. Otherwise it keeps the form's own state.
    if (stream.connected && stream.irCut)
        view.setEnabled(kIrCutGroup, true);

    // Item 0 "FULL" is preselected each time the panel is created; the choice is not restored.
    view.setItems(kDropFrame, {"FULL", "1/2", "1/3", "1/4"});
    view.setCurrentIndex(kDropFrame, 0);
}

void ImagePanel::OnDestroy()
{
    // The registration is cleared only if it still points at this view, so a newer panel's
    // registration survives.
    if (context().g_imagePanel.view == m_view)
        context().g_imagePanel.view = nullptr;
    m_view = nullptr;
}

void ImagePanel::OnCommand(int id)
{
    // After OnDestroy, m_view is null and every command is ignored.
    if (!m_view)
        return;
    ControlSurface& view = *m_view;

    // The auto-setup flags are settings only; they need no camera.
    switch (id) {
    // These return before the connection check, so they work with no camera at all.
    case kAutoIrSwitchMode:
        StoreFlag(context().settings.g_auto_ir_switch_mod_flag, kAutoIrSwitchModeKey, view.isChecked(id));
        return;
    case kAutoIr:
        StoreFlag(context().settings.g_auto_ir_flag, kAutoIrKey, view.isChecked(id));
        return;
    case kAutoLightOn:
        StoreFlag(context().settings.g_auto_light_on_flag, kAutoLightOnKey, view.isChecked(id));
        return;
    // Format and light mode are remembered even when nothing can be sent.
    case kFormatP:
    case kFormatN:
        context().g_imagePanel.formatId = id;
        // The break falls through to the connection check below, which sends the new choice if it
        // can.
        break;
    case kNatureLight:
    case kUnnaturalLight:
        context().g_imagePanel.lightModeId = id;
        break;
    default:
        break;
    }

    // Every control sends only when a control connection exists.
    if (!CurrentControl(context()))
        return;
    // Holding the shared_ptr keeps the session alive while the raw pointer is used by the calls
    // below.
    const std::shared_ptr<CameraSession> session = CurrentSession(context());
    CameraSession* const camera = session.get();
    switch (id) {
    case kFormatP: ops::SetVideoStandard(camera, ops::VideoStandard::kP); break;
    case kFormatN: ops::SetVideoStandard(camera, ops::VideoStandard::kN); break;
    case kNatureLight: ops::SetLightMode(camera, ops::LightMode::kNature); break;
    case kUnnaturalLight: ops::SetLightMode(camera, ops::LightMode::kUnnatural); break;
    case kIrCutHwSw:
    case kIrCutHw: SetIrCutMode(context(), id); break;
    case kSetResolution: {
        // The size is read from the radio buttons when Set is pressed; clicking a radio button
        // alone sends nothing.
        const bool wide = view.isChecked(kRes1280);
        context().g_imagePanel.resolutionId = wide ? kRes1280 : kRes960;
        ops::SetResolution(camera, wide ? ops::Resolution::k1280x720 : ops::Resolution::k960x720);
        break;
    }
    case kIrLedTesting: ops::IrLedTestMode(camera); break;
    case kIrIris: ops::IrIris(camera); break;
    case kIrDaytime: IrDaytime(context()); break;
    case kIr0: SetIrCut(context(), 0); break;
    case kIr1: SetIrCut(context(), 1); break;
    case kLightOn: SetLight(context(), 0); break;
    case kLightOff: SetLight(context(), 1); break;
    case kOneLightSet:
    case kTwoLightSets:
    case kThreeLightSets:
    case kFourLightSets: ops::OpenLightSets(camera, LightSetsOf(id)); break;
    // "FULL" is item 0 and reduction 1.
    case kDropFrameSet:
        // Item index plus one is the reduction sent. For example, item 2 "1/3" sends 3.
        ShowIfNotConnected(context(), ops::SetDropFrame(camera, view.currentIndex(kDropFrame) + 1));
        break;
    default: break;
    }
}

}  // namespace lv
