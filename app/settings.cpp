#include "app/settings.h"

#include <cstdlib>
#include <string>

#include "app/context.h"
#include "app/settings_lock.h"
#include "base/ini_file.h"
#include "base/trace.h"

namespace lv {

namespace {

struct SettingKey {
    const char* section;
    const char* key;
    int32_t fallback;
    int32_t* global;
};

// In the order in which they are read and written.
const SettingKey kKeys[] = {
    {"NET", "MAC", 0, &g_mac},
    {"NET", "MACSTEP", 1, &g_macStep},
    {"AUTOSET", "g_auto_mac_flag", 1, &g_auto_mac_flag},
    {"AUTOSET", "g_auto_ir_flag", 1, &g_auto_ir_flag},
    {"AUTOSET", "g_auto_light_on_flag", 1, &g_auto_light_on_flag},
    {"AUTOSET", "g_auto_ir_switch_mod_flag", 1, &g_auto_ir_switch_mod_flag},
};

}  // namespace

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

void LoadSettings()
{
    // Held from the read to the last write: a MAC counter another program advances meanwhile
    // would otherwise be written back as it was.
    const SettingsLock lock;
    IniFile ini(SettingsPath());
    const IniRead read = ini.read();
    const IniText text(read.text);
    for (const SettingKey& k : kKeys)
        *k.global = text.readInt(k.section, k.key, k.fallback);
    // Written back, the defaults would replace the file and start the MAC counter again at 0.
    if (read.unreadable) {
        Trace("ipcamera.ini cannot be read (%s), its defaults are used and the file is left alone: %s\n",
              read.error.c_str(), ini.path().c_str());
        return;
    }
    if (!lock.held()) {
        Trace("ipcamera.ini not written back: its lock is not held\n");
        return;
    }
    for (const SettingKey& k : kKeys)
        ini.writeString(k.section, k.key, std::to_string(*k.global));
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

std::string SettingsStoreUrl()
{
    const IniRead read = IniFile(SettingsPath()).read();
    return read.unreadable ? std::string() : IniText(read.text).value("NET", "STORE").value_or("");
}

}  // namespace lv
