/*
 * Routes Ctrl+C, Ctrl+Break and console close to the stored callback through
 * SetConsoleCtrlHandler.
 */
#include "platform/console.h"

#include <windows.h>

#include <atomic>

namespace lv::platform {

namespace {

std::atomic<void (*)()> g_handler{nullptr};

BOOL WINAPI OnControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        g_handler.load()();
        // TRUE marks the event handled, so the default handler does not end the program on Ctrl+C
        // or Ctrl+Break; other events return FALSE and pass on.
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

bool OnConsoleStop(void (*handler)())
{
    g_handler = handler;
    return ::SetConsoleCtrlHandler(OnControl, TRUE) != 0;
}

}  // namespace lv::platform
