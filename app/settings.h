#pragma once
// ipcamera.ini: the six keys of sections NET and AUTOSET, mirrored in the application context.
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

// [NET] STORE=: the URL of the line's shared MAC counter and station record, or empty for this
// station's own counter (also when the file cannot be read: then no MAC is handed out anyway).
std::string SettingsStoreUrl();

// Reads the six keys with their defaults in table order, then writes all six back. A file that
// is there but cannot be read leaves the defaults in the mirror and is not written.
void LoadSettings();

// Writes one key, keeping the rest of the file; a failed write is traced and otherwise ignored.
void WriteSetting(std::string_view section, std::string_view key, std::string_view value);
void WriteSettingInt(std::string_view section, std::string_view key, int32_t value);

}  // namespace lv
