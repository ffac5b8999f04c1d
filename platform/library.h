#pragma once
// Libraries loaded at run time (dlopen, LoadLibrary): the capture library is optional, and the
// program starts without it.

#include <array>
#include <string>

namespace lv::platform {

// nullptr when it cannot be loaded.
void* OpenLibrary(const std::string& name);
void* FindSymbol(void* library, const char* name);
void CloseLibrary(void* library);

// Where the capture library is looked for, first choice first: libpcap's run-time names here,
// Npcap's wpcap.dll from its folder under the system folder on Windows.
std::array<std::string, 2> CaptureLibraryNames();
// What the operator is told when none of them loads, and when camera search cannot start for it.
const char* CaptureLibraryMissingText();
const char* CaptureLibraryNeededText();

}  // namespace lv::platform
