#pragma once
// The operator's request to end a console program: Ctrl+C, and the terminal or console window
// going away (SIGINT, SIGTERM, SIGHUP; SetConsoleCtrlHandler's Ctrl+C, Ctrl+Break and close).

namespace lv::platform {

// `handler` runs on a signal handler here and on a thread of the system's on Windows: it may
// only set a flag or wake a wait. On Windows the program ends soon after a console close
// whatever the handler does. Returns false when it cannot be installed.
bool OnConsoleStop(void (*handler)());

}  // namespace lv::platform
