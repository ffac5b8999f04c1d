/*
 * Turns each camera operation into one send on the session's control connection. WithControl takes
 * the connection from the session, returns kNoConnection when there is none, runs the given send
 * and maps the send's status to an OpResult. Bare, Value and Body cover plain commands, commands
 * with a 32-bit argument and head commands with a 30-byte body, each taking its code from the
 * command table; the remaining operations call a named method of the connection.
 */
#include "ops/camera_operations.h"

#include <memory>

#include "device/camera_session.h"
#include "ops/camera_commands.h"

namespace lv::ops {

namespace {

OpResult FromSend(SendStatus status)
{
    // kFailed breaks out instead of returning, so every enumerator is handled and a value outside
    // the enum also maps to kSendFailed.
    switch (status) {
    case SendStatus::kSent: return OpResult::kSent;
    case SendStatus::kNotConnected: return OpResult::kNotConnected;
    case SendStatus::kFailed: break;
    }
    return OpResult::kSendFailed;
}

// Runs `send` on the session's control connection, if it has one.
template <class Send>
OpResult WithControl(CameraSession* session, Send&& send)
{
    // A null session and a session with no connection both give kNoConnection, which differs from
    // kNotConnected reported by the send. The shared_ptr copy keeps the connection alive until the
    // send returns.
    const std::shared_ptr<CIPCameraControl> control = session ? session->control() : nullptr;
    if (!control)
        return OpResult::kNoConnection;
    return FromSend(send(*control));
}

// A bare command: those of the camera go out with ControlCam, which traces each send, those of
// the head with ControlYT.
OpResult Bare(CameraSession* session, CameraCommand command)
{
    return WithControl(session, [command](CIPCameraControl& c) {
        // The class picks the method: kZoomIn (kClassHead, 7) goes out as ControlYT(7), and
        // kIrDaytime as ControlCam(85).
        return command.msgClass == kClassHead ? c.ControlYT(command.code) : c.ControlCam(command.code);
    });
}

// A camera command with its 32-bit argument.
OpResult Value(CameraSession* session, CameraCommand command, int32_t value)
{
    // Only the code is passed on; ControlCamValue is used whatever the command's class.
    return WithControl(session, [command, value](CIPCameraControl& c) { return c.ControlCamValue(command.code, value); });
}

// A head command with its 30-byte body.
OpResult Body(CameraSession* session, CameraCommand command, const YTBody& body)
{
    // Capturing the body by reference is enough because the send runs inside WithControl before
    // this call returns.
    return WithControl(session, [command, &body](CIPCameraControl& c) { return c.ControlYTData(command.code, body); });
}

}  // namespace

OpResult SetVideoStandard(CameraSession* session, VideoStandard standard)
{
    return WithControl(session, [standard](CIPCameraControl& c) {
        // P goes out as 0 and anything else as 1, through SetVideoFormat rather than the Value
        // path.
        return c.SetVideoFormat(standard == VideoStandard::kP ? 0 : 1);
    });
}

OpResult InvertImage(CameraSession* session) { return Bare(session, cmd::kImageInversion); }

OpResult Reboot(CameraSession* session)
{
    return WithControl(session, [](CIPCameraControl& c) { return c.Reboot(); });
}

OpResult SetDropFrame(CameraSession* session, int32_t value)
{
    return WithControl(session, [value](CIPCameraControl& c) { return c.SetDropFrame(value); });
}

OpResult SetResolution(CameraSession* session, Resolution resolution)
{
    // The enumerator's number is the argument sent, so it has to match the camera's codes in the
    // command table (2 for 1280*720, 4 for 960*720).
    return Value(session, cmd::kResolution, static_cast<int32_t>(resolution));
}

OpResult IrLedTestMode(CameraSession* session) { return Bare(session, cmd::kIrLedTestMode); }

OpResult DetectLightLeakage(CameraSession* session) { return Bare(session, cmd::kLightLeakageDetection); }

OpResult SetExposureMode(CameraSession* session, bool on) { return Value(session, cmd::kExposureMode, on ? 1 : 0); }

OpResult SetIrCutMode(CameraSession* session, IrCutMode mode)
{
    return Value(session, cmd::kIrCutSwitchMode, static_cast<int32_t>(mode));
}

// The enumerator goes out as it stands; according to the command table, the camera reads 0 as on
// and 1 as off.
OpResult SetLight(CameraSession* session, Light light) { return Value(session, cmd::kLight, static_cast<int32_t>(light)); }

OpResult SetIrCut(CameraSession* session, int32_t filter) { return Value(session, cmd::kIrCut, filter); }

OpResult IrDaytime(CameraSession* session) { return Bare(session, cmd::kIrDaytime); }

OpResult SetLightMode(CameraSession* session, LightMode mode)
{
    return Value(session, cmd::kLightMode, static_cast<int32_t>(mode));
}

OpResult AutoWhiteBalance(CameraSession* session)
{
    return WithControl(session, [](CIPCameraControl& c) { return c.AutoWhiteBalance(1); });
}

OpResult IrIris(CameraSession* session) { return Bare(session, cmd::kIrIris); }

OpResult OpenLightSets(CameraSession* session, int32_t sets) { return Value(session, cmd::kLightSets, sets); }

OpResult EnterDpcMode(CameraSession* session) { return Bare(session, cmd::kDpcEnterMode); }

OpResult DpcSearchStep(CameraSession* session) { return Bare(session, cmd::kDpcSearchStep); }

OpResult DeleteDeadPixels(CameraSession* session) { return Bare(session, cmd::kDpcDelete); }

// A movement pairs a start command with a stop command; each one is sent bare, so a head command
// goes through ControlYT.
OpResult StartHeadMovement(CameraSession* session, const HeadMovement& movement) { return Bare(session, movement.start); }

OpResult StopHeadMovement(CameraSession* session, const HeadMovement& movement) { return Bare(session, movement.stop); }

OpResult SetAperture(CameraSession* session, bool on) { return Bare(session, on ? cmd::kApertureOn : cmd::kApertureOff); }

OpResult AutoFocus(CameraSession* session) { return Bare(session, cmd::kAutoFocus); }

OpResult ManualFocus(CameraSession* session) { return Bare(session, cmd::kManualFocus); }

OpResult SetupPresetPosition(CameraSession* session) { return Bare(session, cmd::kSetupPresetPosition); }

OpResult SpecificLensCorrection(CameraSession* session) { return Bare(session, cmd::kSpecificLensCorrection); }

OpResult AddPreset(CameraSession* session, int id, int group, int interval, std::string_view name)
{
    return Body(session, cmd::kAddPreset, AddPresetBody(id, group, interval, name));
}

OpResult DeletePreset(CameraSession* session, int id, int group)
{
    return Body(session, cmd::kDeletePreset, DeletePresetBody(id, group));
}

OpResult SetCruise(CameraSession* session, int group, bool on)
{
    // Start and stop share a body built from the group alone; only the command code differs.
    return Body(session, on ? cmd::kStartCruise : cmd::kStopCruise, CruiseBody(group));
}

OpResult SetIp(CameraSession* session, const Ipv4& ip)
{
    return WithControl(session, [&ip](CIPCameraControl& c) { return c.SetIP(ip); });
}

OpResult SetMac(CameraSession* session, const std::array<uint8_t, 6>& displayed)
{
    return WithControl(session, [&displayed](CIPCameraControl& c) { return c.SetMAC(displayed); });
}

OpResult SendRaw(CameraSession* session, const ControlMessage& message)
{
    // A message built elsewhere goes out through SendCommand, and its status maps like that of
    // every other send.
    return WithControl(session, [&message](CIPCameraControl& c) { return c.SendCommand(message); });
}

}  // namespace lv::ops
