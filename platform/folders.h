#pragma once
// Where the program keeps its settings (ipcamera.ini) and its data (records, recordings): the
// user's configuration and data folders here (XDG), %APPDATA%\Lumivane on Windows. The folders
// are not made by these calls.

#include <filesystem>

namespace lv::platform {

std::filesystem::path SettingsFolder();
std::filesystem::path DataFolder();

}  // namespace lv::platform
