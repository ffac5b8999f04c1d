/*
 * Loads the capture library at run time and fills a CaptureLibrary with its entry points, looked
 * up by name; LoadCaptureLibrary does this once and keeps the result, null included, for the rest
 * of the run.
 */
#include "discovery/capture_library.h"

#include "base/trace.h"
#include "platform/library.h"

namespace lv {

namespace {

template <class Fn>
bool Resolve(void* library, const char* name, Fn& entry, std::string& missing)
{
    entry = reinterpret_cast<Fn>(platform::FindSymbol(library, name));
    // Every required entry is looked up even after one fails, but only the first missing name is
    // kept for the message.
    if (!entry && missing.empty())
        missing = name;
    return entry != nullptr;
}

}  // namespace

std::unique_ptr<CaptureLibrary> OpenCaptureLibrary(std::initializer_list<const char*> names, std::string& why)
{
    void* library = nullptr;
    // The first name that opens is used; if it then lacks an entry point, the later names are not
    // tried.
    for (const char* name : names) {
        library = platform::OpenLibrary(name);
        if (library)
            break;
    }
    if (!library) {
        why = platform::CaptureLibraryMissingText();
        return nullptr;
    }
    auto lib = std::make_unique<CaptureLibrary>();
    std::string missing;
    Resolve(library, "pcap_create", lib->create, missing);
    Resolve(library, "pcap_set_snaplen", lib->setSnaplen, missing);
    Resolve(library, "pcap_set_promisc", lib->setPromisc, missing);
    Resolve(library, "pcap_set_immediate_mode", lib->setImmediateMode, missing);
    Resolve(library, "pcap_activate", lib->activate, missing);
    Resolve(library, "pcap_setnonblock", lib->setNonblock, missing);
    Resolve(library, "pcap_get_selectable_fd", lib->selectableFd, missing);
    Resolve(library, "pcap_compile", lib->compile, missing);
    Resolve(library, "pcap_setfilter", lib->setFilter, missing);
    Resolve(library, "pcap_freecode", lib->freeCode, missing);
    Resolve(library, "pcap_dispatch", lib->dispatch, missing);
    Resolve(library, "pcap_sendpacket", lib->sendPacket, missing);
    Resolve(library, "pcap_geterr", lib->getErr, missing);
    Resolve(library, "pcap_statustostr", lib->statusToStr, missing);
    Resolve(library, "pcap_close", lib->close, missing);
    if (!missing.empty()) {
        platform::CloseLibrary(library);
        why = "the capture library has no " + missing;
        return nullptr;
    }
    // Optional entries report into a throwaway string, so their absence never fails the load;
    // their fields stay null for CaptureHandle to test.
    std::string optional;
    Resolve(library, "pcap_setdirection", lib->setDirection, optional);
    Resolve(library, "pcap_get_required_select_timeout", lib->requiredSelectTimeout, optional);
    // The library stays loaded for the rest of the run: capture handles live until exit.
    return lib;
}

const CaptureLibrary* LoadCaptureLibrary()
{
    // A function-local static is initialised once even when several threads call first, so a
    // failed load is traced once and answered with null afterwards.
    static const std::unique_ptr<CaptureLibrary> loaded = [] {
        std::string why;
        const std::array<std::string, 2> names = platform::CaptureLibraryNames();
        auto lib = OpenCaptureLibrary({names[0].c_str(), names[1].c_str()}, why);
        if (!lib)
            Trace("Camera search is off: %s\n", why.c_str());
        return lib;
    }();
    return loaded.get();
}

}  // namespace lv
