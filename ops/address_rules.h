#pragma once
// The address arithmetic of the address assignment, shared by the network panel and
// lumivane-cli: the IP field's text as four octets, and the next address a camera gets.

#include <string>

#include "base/ipv4.h"

namespace lv {

// The camera takes its new address before the client lets go of the old one.
inline constexpr int kNewAddressWaitMs = 500;

// "a.b.c.d" as the IP field gives it, first octet first. As the field reads them, a missing or
// unreadable group is 0 and a value above 255 is 255.
Ipv4 ParseIpField(const std::string& text);

// The address after `ip` in the factory's numbering: the last octet goes up by one, skipping
// the addresses ending in 100 and 200 (99 -> 101, 199 -> 201), and stays at 254 and 255. The
// first three octets never change.
Ipv4 NextCameraAddress(const Ipv4& ip);

}  // namespace lv
