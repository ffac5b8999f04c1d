#pragma once
// "Auto  Setup" (1179) of the network panel: the factory's one-button set-up and test of the
// connected camera. The MAC step (ChangeMac) runs at once on the UI thread; the picture tests
// and the switching mode then run as a job, with the window live and the video playing, while
// the button shows the step that runs; the summary box comes when the job is done.

#include "app/control_surface.h"

namespace lv {

// The button's handler. UI thread.
void AutoSetup();

// The network panel's creation step: a panel made while the sequence runs shows its step.
void ShowAutoSetupStep(ControlSurface& view);

}  // namespace lv
