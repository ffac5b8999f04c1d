#pragma once
// IPv4 addresses as the programs take them from a person: the window's --connect, the tool's
// camera addresses and set-ip's NEW, the simulated camera's --ip and --bind. One reading for all.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace lv {

// First octet first, as the camera's messages carry it.
using Ipv4 = std::array<uint8_t, 4>;

// "a.b.c.d", four decimal numbers of 0 to 255; anything else (a host name, "1.2.3", a blank) is
// none.
std::optional<Ipv4> ParseIpv4(const std::string& text);

// "%d.%d.%d.%d", first octet first.
std::string FormatIpv4(const Ipv4& ip);

}  // namespace lv
