#pragma once
// libpcap, loaded at run time: the program starts and works without it, only discovery needs
// it. The Debian runtime package installs it as libpcap.so.0.8; the development package adds
// libpcap.so. Only the entry points discovery calls are resolved, by name.

#include <pcap/pcap.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace lv {

struct CaptureLibrary {
    decltype(&pcap_create) create = nullptr;
    decltype(&pcap_set_snaplen) setSnaplen = nullptr;
    decltype(&pcap_set_promisc) setPromisc = nullptr;
    decltype(&pcap_set_immediate_mode) setImmediateMode = nullptr;
    decltype(&pcap_activate) activate = nullptr;
    decltype(&pcap_setnonblock) setNonblock = nullptr;
    // Declared by libpcap's header only where it exists; Npcap has none.
    int (*selectableFd)(pcap_t*) = nullptr;
    decltype(&pcap_compile) compile = nullptr;
    decltype(&pcap_setfilter) setFilter = nullptr;
    decltype(&pcap_freecode) freeCode = nullptr;
    decltype(&pcap_dispatch) dispatch = nullptr;
    decltype(&pcap_sendpacket) sendPacket = nullptr;
    decltype(&pcap_geterr) getErr = nullptr;
    decltype(&pcap_statustostr) statusToStr = nullptr;
    decltype(&pcap_close) close = nullptr;
    // Optional: capture is inbound only where the platform offers it, and a platform whose
    // descriptor cannot be trusted to wake poll names a bound for the wait.
    decltype(&pcap_setdirection) setDirection = nullptr;
    const struct timeval* (*requiredSelectTimeout)(pcap_t*) = nullptr;
};

// The library, loaded the first time and kept for the rest of the run; null when it is not
// installed or lacks an entry point (every later call answers the same).
const CaptureLibrary* LoadCaptureLibrary();

// Loads the first of `names` that opens and resolves the entry points; null with `why` set
// otherwise. Not kept: for tests and for LoadCaptureLibrary.
std::unique_ptr<CaptureLibrary> OpenCaptureLibrary(std::initializer_list<const char*> names, std::string& why);

}  // namespace lv
