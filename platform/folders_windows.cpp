#include "platform/folders.h"

#include <cstdlib>

namespace lv::platform {

namespace {

// The roaming application-data folder, so the MAC counter follows the operator's account.
std::filesystem::path AppData()
{
    const wchar_t* appData = ::_wgetenv(L"APPDATA");
    const std::filesystem::path dir = appData && *appData ? std::filesystem::path(appData) : std::filesystem::path(".");
    return dir / L"Lumivane";
}

}  // namespace

std::filesystem::path SettingsFolder() { return AppData(); }

std::filesystem::path DataFolder() { return AppData(); }

}  // namespace lv::platform
