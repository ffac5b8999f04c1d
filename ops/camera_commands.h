#pragma once
// The camera's command table: every control command the client sends, one name per command,
// by class: 0 the pan/tilt head and its lens, 1 the camera, 2 its network identity. Nothing else in the client writes a command code as a number; the operations
// (ops/camera_operations.h), the device layer's own exchanges (the queries after a connect, the
// firmware transfers, the dead-pixel status) and the message builders of control/protocol.h
// all take their codes from here.
//
// The file lives with the operations but belongs to the wire-format layer (lv_proto), below the
// device layer, which sends some of these commands itself. The simulated camera does not use it
// (cmake/check_layers.py sees to that): it keeps codes of its own, and the tests pin the bytes
// on the wire as literals, so a wrong number here fails them instead of agreeing with itself.

#include <string_view>

#include "control/protocol.h"

namespace lv {

namespace cmd {

// --- Class 0: the pan/tilt head and its lens ----------------------------------------------
inline constexpr CameraCommand kTiltUp{kClassHead, 0};
inline constexpr CameraCommand kTiltDown{kClassHead, 1};
inline constexpr CameraCommand kPanLeft{kClassHead, 2};
inline constexpr CameraCommand kPanRight{kClassHead, 3};
inline constexpr CameraCommand kFocusMinus{kClassHead, 4};
inline constexpr CameraCommand kFocusPlus{kClassHead, 5};
inline constexpr CameraCommand kZoomOut{kClassHead, 6};
inline constexpr CameraCommand kZoomIn{kClassHead, 7};
inline constexpr CameraCommand kApertureOff{kClassHead, 8};
inline constexpr CameraCommand kApertureOn{kClassHead, 9};
inline constexpr CameraCommand kAddPreset{kClassHead, 19};       // 30-byte body
inline constexpr CameraCommand kDeletePreset{kClassHead, 20};    // 30-byte body
inline constexpr CameraCommand kPanStop{kClassHead, 23};
inline constexpr CameraCommand kTiltStop{kClassHead, 24};
inline constexpr CameraCommand kZoomStop{kClassHead, 25};
inline constexpr CameraCommand kFocusStop{kClassHead, 26};
inline constexpr CameraCommand kGetPtzInfo{kClassHead, 32};      // reply: the 16,444-byte record
inline constexpr CameraCommand kAutoFocus{kClassHead, 50};
inline constexpr CameraCommand kManualFocus{kClassHead, 51};
inline constexpr CameraCommand kSetupPresetPosition{kClassHead, 57};
inline constexpr CameraCommand kStartCruise{kClassHead, 80};     // 30-byte body
inline constexpr CameraCommand kStopCruise{kClassHead, 81};      // 30-byte body
inline constexpr CameraCommand kLensCorrection{kClassHead, 100}; // reply: value and state
inline constexpr CameraCommand kGetHeadVersion{kClassHead, 101}; // reply: major, minor
inline constexpr CameraCommand kHeadFirmwareData{kClassHead, 102};
inline constexpr CameraCommand kHeadUpgradeProgress{kClassHead, 104};   // reply: a percentage
inline constexpr CameraCommand kSpecificLensCorrection{kClassHead, 120};

// --- Class 1: the camera ------------------------------------------------------------------
inline constexpr CameraCommand kVideoFormat{kClassCamera, 34};   // "P" or "N"
inline constexpr CameraCommand kImageInversion{kClassCamera, 40};
inline constexpr CameraCommand kReboot{kClassCamera, 42};
inline constexpr CameraCommand kFirmwareFirstImage{kClassCamera, 43};
inline constexpr CameraCommand kFirmwareSecondImage{kClassCamera, 45};
inline constexpr CameraCommand kDropFrame{kClassCamera, 46};     // 1 "FULL" to 4 "1/4"
inline constexpr CameraCommand kDpcSearchStep{kClassCamera, 50}; // some steps answer the status
inline constexpr CameraCommand kResolution{kClassCamera, 51};    // 2 "1280*720", 4 "960*720"
inline constexpr CameraCommand kIrLedTestMode{kClassCamera, 57};
inline constexpr CameraCommand kLightLeakageDetection{kClassCamera, 60};
inline constexpr CameraCommand kDpcDelete{kClassCamera, 70};
inline constexpr CameraCommand kDpcEnterMode{kClassCamera, 73};
inline constexpr CameraCommand kDpcStatus{kClassCamera, 74};     // reply: the 32-byte status
inline constexpr CameraCommand kExposureMode{kClassCamera, 80};  // 1 on, 0 off
inline constexpr CameraCommand kIrCutSwitchMode{kClassCamera, 82};   // 1 hardware and software, 0 hardware
inline constexpr CameraCommand kLight{kClassCamera, 83};         // 0 on, 1 off
inline constexpr CameraCommand kIrCut{kClassCamera, 84};         // the filter, 0 or 1 ("IR 0"/"IR 1", "IR led")
inline constexpr CameraCommand kIrDaytime{kClassCamera, 85};
inline constexpr CameraCommand kLightMode{kClassCamera, 88};     // 0 nature, 1 unnatural
inline constexpr CameraCommand kAutoWhiteBalance{kClassCamera, 108};   // param 1
inline constexpr CameraCommand kIrIris{kClassCamera, 120};
inline constexpr CameraCommand kLightSets{kClassCamera, 150};    // 1 to 4 sets

// --- Class 2: the camera's network identity -----------------------------------------------
inline constexpr CameraCommand kSetIp{kClassNetwork, 0};         // 4 bytes, first octet first
inline constexpr CameraCommand kSetMac{kClassNetwork, 5};        // 6 bytes, last displayed first

}  // namespace cmd

// The table as rows, with the commands' plain names, for whoever lists or checks it.
struct CameraCommandRow {
    CameraCommand command;
    std::string_view name;
};

inline constexpr CameraCommandRow kCameraCommands[] = {
    {cmd::kTiltUp, "tilt up"},
    {cmd::kTiltDown, "tilt down"},
    {cmd::kPanLeft, "pan left"},
    {cmd::kPanRight, "pan right"},
    {cmd::kFocusMinus, "focus minus"},
    {cmd::kFocusPlus, "focus plus"},
    {cmd::kZoomOut, "zoom out"},
    {cmd::kZoomIn, "zoom in"},
    {cmd::kApertureOff, "aperture off"},
    {cmd::kApertureOn, "aperture on"},
    {cmd::kAddPreset, "add preset"},
    {cmd::kDeletePreset, "delete preset"},
    {cmd::kPanStop, "pan stop"},
    {cmd::kTiltStop, "tilt stop"},
    {cmd::kZoomStop, "zoom stop"},
    {cmd::kFocusStop, "focus stop"},
    {cmd::kGetPtzInfo, "get PTZ information"},
    {cmd::kAutoFocus, "auto focus"},
    {cmd::kManualFocus, "manual focus"},
    {cmd::kSetupPresetPosition, "set up preset position"},
    {cmd::kStartCruise, "start cruise"},
    {cmd::kStopCruise, "stop cruise"},
    {cmd::kLensCorrection, "lens correction"},
    {cmd::kGetHeadVersion, "get head version"},
    {cmd::kHeadFirmwareData, "head firmware data"},
    {cmd::kHeadUpgradeProgress, "head upgrade progress"},
    {cmd::kSpecificLensCorrection, "specific lens correction"},
    {cmd::kVideoFormat, "video format"},
    {cmd::kImageInversion, "image inversion"},
    {cmd::kReboot, "reboot"},
    {cmd::kFirmwareFirstImage, "camera firmware, first image"},
    {cmd::kFirmwareSecondImage, "camera firmware, second image"},
    {cmd::kDropFrame, "drop frame rate"},
    {cmd::kDpcSearchStep, "dead-pixel search step"},
    {cmd::kResolution, "resolution"},
    {cmd::kIrLedTestMode, "IR LED test mode"},
    {cmd::kLightLeakageDetection, "light leakage detection"},
    {cmd::kDpcDelete, "delete dead pixels"},
    {cmd::kDpcEnterMode, "dead-pixel mode"},
    {cmd::kDpcStatus, "dead-pixel status"},
    {cmd::kExposureMode, "exposure mode"},
    {cmd::kIrCutSwitchMode, "IR-cut switch mode"},
    {cmd::kLight, "light"},
    {cmd::kIrCut, "IR-cut filter"},
    {cmd::kIrDaytime, "IR daytime"},
    {cmd::kLightMode, "light mode"},
    {cmd::kAutoWhiteBalance, "auto white balance"},
    {cmd::kIrIris, "IR iris"},
    {cmd::kLightSets, "light sets"},
    {cmd::kSetIp, "set IP address"},
    {cmd::kSetMac, "set MAC address"},
};

}  // namespace lv
