#include "base/ipv4.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace lv {

std::optional<Ipv4> ParseIpv4(const std::string& text)
{
    in_addr addr{};
    if (inet_pton(AF_INET, text.c_str(), &addr) != 1)
        return std::nullopt;
    Ipv4 ip{};
    std::memcpy(ip.data(), &addr.s_addr, ip.size());   // network order: first octet first
    return ip;
}

std::string FormatIpv4(const Ipv4& ip)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
    return text;
}

}  // namespace lv
