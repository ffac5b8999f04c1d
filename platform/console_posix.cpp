/*
 * Installs one handler for SIGINT, SIGTERM and SIGHUP through sigaction, keeping the callback in
 * an atomic pointer the signal handler reads.
 */
#include "platform/console.h"

#include <signal.h>

#include <atomic>

namespace lv::platform {

namespace {

std::atomic<void (*)()> g_handler{nullptr};

void OnSignal(int) { g_handler.load()(); }

}  // namespace

bool OnConsoleStop(void (*handler)())
{
    g_handler = handler;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        ok = ::sigaction(number, &action, nullptr) == 0 && ok;
    return ok;
}

}  // namespace lv::platform
