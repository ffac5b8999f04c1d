/*
 * Wraps dlopen, dlsym and dlclose, and names libpcap as the capture library.
 */
#include "platform/library.h"

#include <dlfcn.h>

namespace lv::platform {

// RTLD_NOW resolves every symbol at load, so an incomplete library fails here rather than at a
// later call.
void* OpenLibrary(const std::string& name) { return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* FindSymbol(void* library, const char* name) { return ::dlsym(library, name); }

void CloseLibrary(void* library) { ::dlclose(library); }

std::array<std::string, 2> CaptureLibraryNames() { return {"libpcap.so.0.8", "libpcap.so"}; }

const char* CaptureLibraryMissingText() { return "libpcap is not installed"; }

const char* CaptureLibraryNeededText() { return "camera search needs libpcap, which is not installed"; }

}  // namespace lv::platform
