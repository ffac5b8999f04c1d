#pragma once
// The camera the window drives: one camera session, made by Connect and let go once both its
// threads have ended after Disconnect. While it exists (also while it is ending) Connect does
// nothing, as the operator expects of a second press. Everything here runs on the UI thread and
// keeps its state in the window's context (app/context.h); the panels reach the connections
// only through CurrentControl and CurrentStream, and use what they get at once, never keeping
// it.

#include <cstdint>
#include <memory>
#include <string>

#include "device/camera_session.h"

namespace lv {

struct AppContext;
class ThreadKeeper;

// What the program hands to every session it makes. Set once at start-up (and by tests).
struct CameraServices {
    ThreadKeeper* keeper = nullptr;   // owns the sessions' threads; outlives every session
    CameraSession::Sinks sinks;       // the renderer and the speech player, or none
    // The camera's ports; tests point them at their own listeners.
    uint16_t streamPort = CIPCameraStream::kPort;
    uint16_t controlPort = CIPCameraControl::kPort;
    uint16_t udpPort = CIPCameraStream::kUdpPort;
    ControlTimeouts controlTimeouts{};   // tests shorten the waits for a camera that never answers
};
void SetCameraServices(AppContext& context, const CameraServices& services);

std::shared_ptr<CameraSession> CurrentSession(const AppContext& context);
// "g_pCameraControl" and "g_pCameraStream": null when there is no session or its thread ended.
std::shared_ptr<CIPCameraControl> CurrentControl(const AppContext& context);
std::shared_ptr<CIPCameraStream> CurrentStream(const AppContext& context);

// Connect: a session for `ip`, made current and started, stream first. Does nothing and
// returns false while a session exists (a second press, or one still ending).
bool ConnectCurrentCamera(AppContext& context, const std::string& ip);
// The connection part of Disconnect: the current session is told to stop and to keep no
// silent connection; it stays current until its threads have ended.
void DisconnectCurrentCamera(AppContext& context);

// Lets go of the current session if it is `sessionId` (its threads have ended).
void ForgetEndedSession(AppContext& context, uint64_t sessionId);

// Tests: makes `session` current as it is (started or not), or none.
void SetCurrentSession(AppContext& context, std::shared_ptr<CameraSession> session);

}  // namespace lv
