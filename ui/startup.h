#pragma once
// The program from its arguments to the end of its event loop, callable from tests.

#include "ui/main_window.h"

namespace lv {

// Handles the options, loads ipcamera.ini, records the screen size, opens the main window and
// runs the event loop until the window is closed. Returns the process exit code: 0 after a
// normal close, --help or --version; 2 for options it does not know.
int RunLumivane(int argc, char** argv, const VideoAreaFactory& videoArea = {});

}  // namespace lv
