#include "ops/settings.h"

#include <cstdlib>
#include <string>

#include "base/ini_file.h"
#include "base/trace.h"
#include "ops/settings_lock.h"

namespace lv {

namespace {

struct SettingKey {
    const char* section;
    const char* key;
    int32_t fallback;
    int32_t Settings::*field;
};

// In the order in which they are read and written.
const SettingKey kKeys[] = {
    {"NET", "MAC", 0, &Settings::g_mac},
    {"NET", "MACSTEP", 1, &Settings::g_macStep},
    {kAutoSetSection, kAutoMacKey, 1, &Settings::g_auto_mac_flag},
    {kAutoSetSection, kAutoIrKey, 1, &Settings::g_auto_ir_flag},
    {kAutoSetSection, kAutoLightOnKey, 1, &Settings::g_auto_light_on_flag},
    {kAutoSetSection, kAutoIrSwitchModeKey, 1, &Settings::g_auto_ir_switch_mod_flag},
};

SettingsRead ReadFrom(const IniRead& read)
{
    SettingsRead result;
    result.unreadable = read.unreadable;
    result.error = read.error;
    const IniText text(read.text);
    for (const SettingKey& k : kKeys)
        result.values.*k.field = text.readInt(k.section, k.key, k.fallback);
    return result;
}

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

SettingsRead ReadSettings() { return ReadFrom(IniFile(SettingsPath()).read()); }

Settings LoadSettingsFile()
{
    // Held from the read to the write: a MAC counter another program advances meanwhile would
    // otherwise be written back as it was.
    const SettingsLock lock;
    const IniFile ini(SettingsPath());
    const IniRead read = ini.read();
    const SettingsRead found = ReadFrom(read);
    // Written back, the defaults would replace the file and start the MAC counter again at 0.
    if (found.unreadable) {
        Trace("ipcamera.ini cannot be read (%s), its defaults are used and the file is left alone: %s\n",
              found.error.c_str(), ini.path().c_str());
        return found.values;
    }
    if (!lock.held()) {
        Trace("ipcamera.ini not written back: its lock is not held\n");
        return found.values;
    }
    IniText text(read.text);
    for (const SettingKey& k : kKeys)
        text.set(k.section, k.key, std::to_string(found.values.*k.field));
    ini.replace(text, "every key");
    return found.values;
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

void WriteAutoSetFlag(std::string_view key, bool ticked) { WriteSetting(kAutoSetSection, key, ticked ? "1" : "0"); }
std::string SettingsStoreUrl()
{
    const IniRead read = IniFile(SettingsPath()).read();
    return read.unreadable ? std::string() : IniText(read.text).value("NET", "STORE").value_or("");
}

}  // namespace lv
