#pragma once
// Named operations on a camera session: each sends one command of the table
// (ops/camera_commands.h) on the session's control connection, with the send operation of the
// control connection that the command has always gone out with (so the bytes and the trace
// lines stay as they were), and says how it went. The window's panels map their controls onto these and
// lumivane-cli's verbs call them; neither fetches the control connection to send, nor makes its
// own words of a send status (ops/operator_texts.h has the tool's). What the operator is shown
// for a result is the caller's: each panel has its own rule for it.
//
// Any thread; none of them waits for the camera, which answers none of these commands.

#include <array>
#include <cstdint>
#include <string_view>

#include "control/head_commands.h"
#include "control/protocol.h"
#include "ops/address_rules.h"

namespace lv {

class CameraSession;

namespace ops {

// How an operation went.
enum class OpResult {
    kSent,           // the whole message went out in one send call
    kNoConnection,   // no session, or its control connection is gone (its thread has ended)
    kNotConnected,   // the control connection exists but is not open: nothing was sent
    kSendFailed,     // the send call failed or took nothing
};

// The arguments the commands take, by what they mean; each enumerator is the value the camera
// is sent.
enum class VideoStandard { kP, kN };   // 1:34's first byte: 3 for "P", 0 for "N"
enum class LightMode : int32_t { kNature = 0, kUnnatural = 1 };
enum class Light : int32_t { kOn = 0, kOff = 1 };
enum class IrCutMode : int32_t {
    kHardwareAndSoftware = 1,   // "IR-cut switch by hardware and software"
    kHardware = 0,              // "IR-cut switch by hardware"
};
enum class Resolution : int32_t { k1280x720 = 2, k960x720 = 4 };

// --- Class 1: the camera ------------------------------------------------------------------
OpResult SetVideoStandard(CameraSession* session, VideoStandard standard);   // 1:34
OpResult InvertImage(CameraSession* session);                                // 1:40
OpResult Reboot(CameraSession* session);                                     // 1:42
// 1:46 with 1 ("FULL") to 4 ("1/4"); the value is traced as "value = N".
OpResult SetDropFrame(CameraSession* session, int32_t value);
OpResult SetResolution(CameraSession* session, Resolution resolution);       // 1:51
OpResult IrLedTestMode(CameraSession* session);                              // 1:57
OpResult DetectLightLeakage(CameraSession* session);                         // 1:60
OpResult SetExposureMode(CameraSession* session, bool on);                   // 1:80 with 1 or 0
OpResult SetIrCutMode(CameraSession* session, IrCutMode mode);               // 1:82
OpResult SetLight(CameraSession* session, Light light);                      // 1:83
// 1:84 with 0 or 1: the IR-cut filter ("IR 0"/"IR 1"), which the PTZ panel calls "IR led". Sent
// whatever the camera has; whether it has a filter is the caller's rule.
OpResult SetIrCut(CameraSession* session, int32_t filter);
OpResult IrDaytime(CameraSession* session);                                  // 1:85
OpResult SetLightMode(CameraSession* session, LightMode mode);               // 1:88
OpResult AutoWhiteBalance(CameraSession* session);                           // 1:108, param 1
OpResult IrIris(CameraSession* session);                                     // 1:120
OpResult OpenLightSets(CameraSession* session, int32_t sets);                // 1:150 with 1 to 4

// The dead-pixel procedure's steps, bare: the procedure's rules (ops/dpc_procedure.h) say when.
OpResult EnterDpcMode(CameraSession* session);                               // 1:73
// 1:50 of a step that reads no answer; a step that waits for one is WaitForSearchAnswer's.
OpResult DpcSearchStep(CameraSession* session);
OpResult DeleteDeadPixels(CameraSession* session);                           // 1:70

// --- Class 0: the pan/tilt head -----------------------------------------------------------
OpResult StartHeadMovement(CameraSession* session, const HeadMovement& movement);   // 0:0 to 0:7
OpResult StopHeadMovement(CameraSession* session, const HeadMovement& movement);    // 0:23 to 0:26
OpResult SetAperture(CameraSession* session, bool on);                       // 0:9 on, 0:8 off
OpResult AutoFocus(CameraSession* session);                                  // 0:50
OpResult ManualFocus(CameraSession* session);                                // 0:51
OpResult SetupPresetPosition(CameraSession* session);                        // 0:57
OpResult SpecificLensCorrection(CameraSession* session);                     // 0:120
// 0:19 and 0:20, for values CheckPreset accepts.
OpResult AddPreset(CameraSession* session, int id, int group, int interval, std::string_view name);
OpResult DeletePreset(CameraSession* session, int id, int group);
OpResult SetCruise(CameraSession* session, int group, bool on);              // 0:80 on, 0:81 off

// --- Class 2: the camera's network identity -----------------------------------------------
OpResult SetIp(CameraSession* session, const Ipv4& ip);                      // 2:0
OpResult SetMac(CameraSession* session, const std::array<uint8_t, 6>& displayed);   // 2:5

// Any message as it stands (the command-line tool's "send").
OpResult SendRaw(CameraSession* session, const ControlMessage& message);

}  // namespace ops
}  // namespace lv
