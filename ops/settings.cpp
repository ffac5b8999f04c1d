#include "ops/settings.h"

#include <cstdlib>
#include <string>

#include "base/ini_file.h"
#include "base/trace.h"
#include "ops/settings_lock.h"

namespace lv {

std::filesystem::path SettingsPath()
{
    std::filesystem::path dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        dir = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        dir = std::filesystem::path(home) / ".config";
    else
        dir = ".";
    return dir / "lumivane" / "ipcamera.ini";
}

std::string SettingsUnreadableText(const std::string& error)
{
    return "the settings file " + SettingsPath().string() + " cannot be read (" + error + ")";
}

void WriteSetting(std::string_view section, std::string_view key, std::string_view value)
{
    // A write rewrites the whole file; without the lock it could undo another program's.
    const SettingsLock lock;
    if (!lock.held()) {
        Trace("ipcamera.ini write skipped: its lock is not held\n");
        return;
    }
    IniFile(SettingsPath()).writeString(section, key, value);
}

void WriteSettingInt(std::string_view section, std::string_view key, int32_t value)
{
    WriteSetting(section, key, std::to_string(value));
}

}  // namespace lv
