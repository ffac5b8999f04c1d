/*
 * Builds the settings and data folders from the XDG variables, falling back to HOME and then to
 * the current folder, and appends lumivane.
 */
#include "platform/folders.h"

#include <cstdlib>

namespace lv::platform {

namespace {

// $XDG_..., else ~/<fallback>, else the current folder.
std::filesystem::path UserFolder(const char* variable, const char* fallback)
{
    std::filesystem::path dir;
    // An empty variable counts as unset: with HOME=/home/op and no XDG_DATA_HOME, DataFolder gives
    // /home/op/.local/share/lumivane.
    if (const char* xdg = std::getenv(variable); xdg && *xdg)
        dir = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        dir = std::filesystem::path(home) / fallback;
    else
        dir = ".";
    return dir / "lumivane";
}

}  // namespace

std::filesystem::path SettingsFolder() { return UserFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path DataFolder() { return UserFolder("XDG_DATA_HOME", ".local/share"); }

}  // namespace lv::platform
