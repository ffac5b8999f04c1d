#pragma once
// "Auto  Setup" (1179) of the network panel: the factory's one-button set-up and test of the
// connected camera. The MAC step, then the picture tests and the switching mode, each run as a
// job, with the window live and the video playing, while the button shows the step that runs;
// the summary box comes when the last job is done. Disconnect and the program's end stop it;
// lights it switched on go off again before the connection goes.

#include "app/control_surface.h"

namespace lv {

struct AppContext;

// The button's handler. UI thread.
void AutoSetup(AppContext& context);

// Disconnect: when a run is in progress, tells it to stop and returns true; the run then ends
// the connection itself (DisconnectNetworkPanel) once its last command ("Light off") went out.
// False when none runs. UI thread.
bool StopAutoSetupForDisconnect(const AppContext& context);

// The program's end, before the connections go: tells a run in progress to stop and waits (a
// few seconds at most) until its sequence sent its last command. UI thread, after the event
// loop.
void StopAutoSetupBeforeExit(const AppContext& context);

// The network panel's creation step: a panel made while the sequence runs shows its step.
void ShowAutoSetupStep(const AppContext& context, ControlSurface& view);

}  // namespace lv
