#pragma once
// ipcamera.ini: its place, and writes of its keys (the window's mirror of the six keys of sections
// NET and AUTOSET is app/settings_mirror.h).
// The file lives in the user's configuration directory ($XDG_CONFIG_HOME/lumivane, else
// ~/.config/lumivane), created if missing.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lv {

std::filesystem::path SettingsPath();

// "the settings file PATH cannot be read (ERROR)": what the operator is told when a file that is
// there cannot be read, so that no MAC address is handed out.
std::string SettingsUnreadableText(const std::string& error);

// Writes one key, keeping the rest of the file; a failed write is traced and otherwise ignored.
void WriteSetting(std::string_view section, std::string_view key, std::string_view value);
void WriteSettingInt(std::string_view section, std::string_view key, int32_t value);

}  // namespace lv
