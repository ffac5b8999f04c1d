#pragma once
// ipcamera.ini: the six keys of sections NET and AUTOSET as one value, and the file's place.
// The file lives in the user's configuration directory ($XDG_CONFIG_HOME/lumivane, else
// ~/.config/lumivane), created if missing. Lines the program does not know are kept, and every
// write replaces the file atomically (base/ini_file.h).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lv {

// The settings mirror: the window's working copy of the file, read once at start-up. The
// fields keep the names the keys have always had in the program (and in [AUTOSET] itself).
struct Settings {
    int32_t g_mac = 0;                       // [NET] MAC: the low 32 bits of the last MAC handed out
    int32_t g_macStep = 1;                   // [NET] MACSTEP: what each assignment adds
    int32_t g_auto_mac_flag = 1;             // [AUTOSET]: "Auto  Setup" assigns the next MAC address
    int32_t g_auto_ir_flag = 1;              // [AUTOSET]: it tests the IR-cut filter
    int32_t g_auto_light_on_flag = 1;        // [AUTOSET]: it tests the lights
    int32_t g_auto_ir_switch_mod_flag = 1;   // [AUTOSET]: it sets the pure-hardware IR-cut mode
};

// The [AUTOSET] keys, as the file and the check boxes name them.
inline constexpr char kAutoSetSection[] = "AUTOSET";
inline constexpr char kAutoMacKey[] = "g_auto_mac_flag";
inline constexpr char kAutoIrKey[] = "g_auto_ir_flag";
inline constexpr char kAutoLightOnKey[] = "g_auto_light_on_flag";
inline constexpr char kAutoIrSwitchModeKey[] = "g_auto_ir_switch_mod_flag";

std::filesystem::path SettingsPath();

// "the settings file PATH cannot be read (ERROR)": what the operator is told when a file that is
// there cannot be read, so that no MAC address is handed out.
std::string SettingsUnreadableText(const std::string& error);

// [NET] STORE=: the URL of the line's shared MAC counter and station record, or empty for this
// station's own counter (also when the file cannot be read: then no MAC is handed out anyway).
std::string SettingsStoreUrl();

// What a read of the file found: its keys (defaults for those missing), or, for a file that is
// there but cannot be read, the defaults and why.
struct SettingsRead {
    Settings values;
    bool unreadable = false;
    std::string error;   // "Permission denied"
};

// The six keys of the file at SettingsPath(), read in table order; a text that is not a number
// reads as 0.
SettingsRead ReadSettings();

// Start-up: reads the six keys under the settings lock, then writes all six back in one
// rewrite, so that the file names every key. A file that is there but cannot be read is not
// written (its defaults would start the MAC counter again at 0), nor is one whose lock could
// not be had.
Settings LoadSettingsFile();

// Writes one key, keeping the rest of the file; a failed write is traced and otherwise ignored.
void WriteSetting(std::string_view section, std::string_view key, std::string_view value);
void WriteSettingInt(std::string_view section, std::string_view key, int32_t value);
// A check box's [AUTOSET] flag: "1" when ticked, else "0".
void WriteAutoSetFlag(std::string_view key, bool ticked);

}  // namespace lv
