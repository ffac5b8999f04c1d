/*
 * Lists Linux Ethernet adapters from getifaddrs. Each interface's link-layer entry that passes
 * Usable becomes one adapter with its name and MAC. A second walk over the same list finds that
 * interface's first IPv4 address. The list is freed only after every name and address has been
 * copied out of it.
 */
#include "platform/adapters.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace lv::platform {

namespace {

bool Usable(const ifaddrs& entry)
{
    // Only the AF_PACKET entry carries the MAC; the same interface's IPv4 and IPv6 entries are
    // separate and are skipped here.
    if (!entry.ifa_addr || entry.ifa_addr->sa_family != AF_PACKET)
        return false;
    if (!(entry.ifa_flags & IFF_UP) || (entry.ifa_flags & IFF_LOOPBACK))
        return false;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry.ifa_addr);
    if (link->sll_halen != 6)
        return false;   // tunnels and the like have no Ethernet address to probe from
    return std::any_of(link->sll_addr, link->sll_addr + 6, [](unsigned char b) { return b != 0; });
}

std::array<uint8_t, 4> FirstIpv4(const ifaddrs* list, const char* name)
{
    std::array<uint8_t, 4> ip{};
    // The whole list is searched by name, since the AF_INET entry may come before or after the
    // packet entry. An interface with none keeps 0.0.0.0.
    for (const ifaddrs* e = list; e; e = e->ifa_next) {
        if (e->ifa_addr && e->ifa_addr->sa_family == AF_INET && std::strcmp(e->ifa_name, name) == 0) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(e->ifa_addr);
            std::memcpy(ip.data(), &in->sin_addr.s_addr, 4);   // network order is first octet first
            break;
        }
    }
    return ip;
}

}  // namespace

std::vector<EthernetAdapter> ListEthernetAdapters()
{
    std::vector<EthernetAdapter> adapters;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return adapters;
    for (const ifaddrs* e = list; e; e = e->ifa_next) {
        if (!Usable(*e))
            continue;
        EthernetAdapter& a = adapters.emplace_back();
        a.name = e->ifa_name;
        std::memcpy(a.mac.data(), reinterpret_cast<const sockaddr_ll*>(e->ifa_addr)->sll_addr, 6);
        a.ipv4 = FirstIpv4(list, e->ifa_name);
    }
    ::freeifaddrs(list);
    return adapters;
}

}  // namespace lv::platform
