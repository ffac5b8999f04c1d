/*
 * Converts between dotted-quad text and a four-byte array. The platform parser's result is copied
 * byte for byte, so the first octet lands in element 0, and formatting prints the elements in
 * order.
 */
#include "base/ipv4.h"

#include <cstdio>
#include <cstring>

#include "platform/sockets.h"

namespace lv {

std::optional<Ipv4> ParseIpv4(const std::string& text)
{
    uint32_t address = 0;
    if (!platform::ParseIpv4(text, address))
        return std::nullopt;
    Ipv4 ip{};
    std::memcpy(ip.data(), &address, ip.size());   // network order: first octet first
    return ip;
}

std::string FormatIpv4(const Ipv4& ip)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
    return text;
}

}  // namespace lv
