#include "platform/adapters.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>

namespace lv::platform {

namespace {

bool Usable(const IP_ADAPTER_ADDRESSES& a)
{
    if (a.OperStatus != IfOperStatusUp || a.IfType == IF_TYPE_SOFTWARE_LOOPBACK)
        return false;
    if (a.PhysicalAddressLength != 6)
        return false;   // tunnels and the like have no Ethernet address to probe from
    return std::any_of(a.PhysicalAddress, a.PhysicalAddress + 6, [](unsigned char b) { return b != 0; });
}

}  // namespace

std::vector<EthernetAdapter> ListEthernetAdapters()
{
    std::vector<EthernetAdapter> adapters;
    // The list's size is known only by asking; it may grow between the two calls.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = ::GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result != NO_ERROR)
        return adapters;
    for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
        if (!Usable(*a))
            continue;
        EthernetAdapter& out = adapters.emplace_back();
        // Npcap opens an adapter by its device name, made of the adapter's GUID.
        out.name = std::string("\\Device\\NPF_") + a->AdapterName;
        std::memcpy(out.mac.data(), a->PhysicalAddress, 6);
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            if (u->Address.lpSockaddr && u->Address.lpSockaddr->sa_family == AF_INET) {
                const auto* in = reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr);
                std::memcpy(out.ipv4.data(), &in->sin_addr.s_addr, 4);
                break;
            }
        }
    }
    return adapters;
}

}  // namespace lv::platform
