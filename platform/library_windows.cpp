/*
 * Loads libraries through LoadLibraryExW with a narrowed search path and looks for wpcap.dll first
 * under the system folder's Npcap folder.
 */
#include "platform/library.h"

#include <windows.h>

#include <filesystem>

namespace lv::platform {

void* OpenLibrary(const std::string& name)
{
    // Only the named file, or the system folder: never the current folder, where anybody's
    // wpcap.dll could wait.
    const std::filesystem::path path(name);
    // For an absolute path, the DLL's own folder is also searched for its dependencies; a bare
    // name is looked for only in the system folder.
    const DWORD where = path.is_absolute() ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                                           : LOAD_LIBRARY_SEARCH_SYSTEM32;
    return reinterpret_cast<void*>(::LoadLibraryExW(path.c_str(), nullptr, where));
}

void* FindSymbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) { ::FreeLibrary(static_cast<HMODULE>(library)); }

std::array<std::string, 2> CaptureLibraryNames()
{
    wchar_t system[MAX_PATH] = {};
    // GetSystemDirectoryW returns the length without the terminator, or 0 on failure, which leaves
    // the first name as a relative path.
    const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
    const std::filesystem::path npcap = std::filesystem::path(std::wstring(system, n)) / L"Npcap" / L"wpcap.dll";
    return {npcap.string(), "wpcap.dll"};
}

const char* CaptureLibraryMissingText() { return "Npcap is not installed"; }

const char* CaptureLibraryNeededText() { return "camera search needs Npcap, which is not installed"; }

}  // namespace lv::platform
