/*
 * Takes the flock beside ipcamera.ini, tracing a lock not taken.
 */
#include "ops/settings_lock.h"

#include "base/trace.h"
#include "ops/settings.h"

namespace lv {

namespace {

std::filesystem::path LockPath()
{
    std::filesystem::path path = SettingsPath();
    // Appends to the file name, giving "ipcamera.ini.lock".
    path += ".lock";
    return path;
}

}  // namespace

SettingsLock::SettingsLock(int waitMs) : m_lock(LockPath(), waitMs)
{
    if (!m_lock.held())
        Trace("ipcamera.ini lock not taken: %s\n", LockPath().c_str());
}

}  // namespace lv
