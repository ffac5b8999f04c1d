#include "panels/image_panel.h"

#include <string_view>

#include "app/context.h"
#include "app/current_session.h"
#include "app/operator_messages.h"
#include "control/camera_control.h"
#include "ops/settings.h"
#include "panels/stream_info.h"
#include "panels/surface_helpers.h"

namespace lv {

using namespace imgctl;

namespace {

constexpr std::initializer_list<int> kFormatGroup = {kFormatP, kFormatN};
constexpr std::initializer_list<int> kLightGroup = {kNatureLight, kUnnaturalLight};
constexpr std::initializer_list<int> kIrCutGroupIds = {kIrCutHwSw, kIrCutHw};
constexpr std::initializer_list<int> kResolutionGroup = {kRes1280, kRes960};

// Light mode 1:88, resolution 1:51, light sets 1:150, and the bare test commands.
constexpr uint16_t kCmdLightMode = 88;
constexpr uint16_t kCmdResolution = 51;
constexpr uint16_t kCmdLightSets = 150;
constexpr uint16_t kCmdIrLedTesting = 57;
constexpr uint16_t kCmdIrIris = 120;
constexpr uint16_t kCmdIrDaytime = 85;
constexpr uint16_t kCmdIrCut = 84;
constexpr uint16_t kCmdLight = 83;
constexpr uint16_t kCmdIrCutMode = 82;

void StoreFlag(int32_t& flag, std::string_view key, bool ticked)
{
    flag = ticked ? 1 : 0;
    WriteAutoSetFlag(key, ticked);
}

}  // namespace

SendStatus SendIrCut(CIPCameraControl& control, int value) { return control.ControlCamValue(kCmdIrCut, value); }

SendStatus SendLight(CIPCameraControl& control, int value) { return control.ControlCamValue(kCmdLight, value); }

SendStatus SendIrDaytime(CIPCameraControl& control) { return control.ControlCam(kCmdIrDaytime); }

SendStatus SendIrCutMode(CIPCameraControl& control, int radioId)
{
    return control.ControlCamValue(kCmdIrCutMode, radioId == kIrCutHwSw ? 1 : 0);
}

void SetIrCut(int value)
{
    const auto control = CurrentControl();
    if (control && CurrentStreamInfo().irCut)
        SendIrCut(*control, value);
}

void SetLight(int value)
{
    if (const auto control = CurrentControl())
        SendLight(*control, value);
}

void IrDaytime()
{
    if (const auto control = CurrentControl())
        SendIrDaytime(*control);
}

int SetIrCutMode(int radioId)
{
    const auto control = CurrentControl();
    if (!control || SendIrCutMode(*control, radioId) != SendStatus::kSent)
        return -1;
    g_imagePanel.irCutModeId = radioId;
    return 0;
}

void ImagePanel::OnCreate(ControlSurface& view)
{
    m_view = &view;
    g_imagePanel.view = &view;
    CheckRadio(view, kFormatGroup, g_imagePanel.formatId);
    CheckRadio(view, kLightGroup, g_imagePanel.lightModeId);
    CheckRadio(view, kIrCutGroupIds, g_imagePanel.irCutModeId);

    // Only a 1280- or 960-wide camera can switch between those two sizes.
    const int resolutionIndex = g_resolutionIndex;
    if (resolutionIndex == 0) {
        EnableAll(view, {kRes1280, kRes960, kSetResolution}, false);
    } else if (resolutionIndex == 1 || resolutionIndex == 2) {
        EnableAll(view, {kRes1280, kRes960, kSetResolution}, true);
        CheckRadio(view, kResolutionGroup, g_imagePanel.resolutionId);
    }

    view.setChecked(kAutoIr, g_auto_ir_flag != 0);
    view.setChecked(kAutoLightOn, g_auto_light_on_flag != 0);
    view.setChecked(kAutoIrSwitchMode, g_auto_ir_switch_mod_flag != 0);

    const StreamInfo stream = CurrentStreamInfo();
    if (stream.connected && stream.irCut)
        view.setEnabled(kIrCutGroup, true);

    view.setItems(kDropFrame, {"FULL", "1/2", "1/3", "1/4"});
    view.setCurrentIndex(kDropFrame, 0);
}

void ImagePanel::OnDestroy()
{
    if (g_imagePanel.view == m_view)
        g_imagePanel.view = nullptr;
    m_view = nullptr;
}

void ImagePanel::OnCommand(int id)
{
    if (!m_view)
        return;
    ControlSurface& view = *m_view;

    // The auto-setup flags are settings only; they need no camera.
    switch (id) {
    case kAutoIrSwitchMode:
        StoreFlag(g_auto_ir_switch_mod_flag, kAutoIrSwitchModeKey, view.isChecked(id));
        return;
    case kAutoIr:
        StoreFlag(g_auto_ir_flag, kAutoIrKey, view.isChecked(id));
        return;
    case kAutoLightOn:
        StoreFlag(g_auto_light_on_flag, kAutoLightOnKey, view.isChecked(id));
        return;
    // Format and light mode are remembered even when nothing can be sent.
    case kFormatP:
    case kFormatN:
        g_imagePanel.formatId = id;
        break;
    case kNatureLight:
    case kUnnaturalLight:
        g_imagePanel.lightModeId = id;
        break;
    default:
        break;
    }

    const auto control = CurrentControl();
    if (!control)
        return;
    switch (id) {
    case kFormatP: control->SetVideoFormat(0); break;
    case kFormatN: control->SetVideoFormat(1); break;
    case kNatureLight: control->ControlCamValue(kCmdLightMode, 0); break;
    case kUnnaturalLight: control->ControlCamValue(kCmdLightMode, 1); break;
    case kIrCutHwSw:
    case kIrCutHw: SetIrCutMode(id); break;
    case kSetResolution: {
        const bool wide = view.isChecked(kRes1280);
        g_imagePanel.resolutionId = wide ? kRes1280 : kRes960;
        control->ControlCamValue(kCmdResolution, wide ? 2 : 4);
        break;
    }
    case kIrLedTesting: control->ControlCam(kCmdIrLedTesting); break;
    case kIrIris: control->ControlCam(kCmdIrIris); break;
    case kIrDaytime: IrDaytime(); break;
    case kIr0: SetIrCut(0); break;
    case kIr1: SetIrCut(1); break;
    case kLightOn: SetLight(0); break;
    case kLightOff: SetLight(1); break;
    case kOneLightSet: control->ControlCamValue(kCmdLightSets, 1); break;
    case kTwoLightSets: control->ControlCamValue(kCmdLightSets, 2); break;
    case kThreeLightSets: control->ControlCamValue(kCmdLightSets, 3); break;
    case kFourLightSets: control->ControlCamValue(kCmdLightSets, 4); break;
    // "FULL" is item 0 and reduction 1.
    case kDropFrameSet: ShowIfNotConnected(control->SetDropFrame(view.currentIndex(kDropFrame) + 1)); break;
    default: break;
    }
}

}  // namespace lv
