#pragma once
// The machine's Ethernet adapters, as raw-Ethernet discovery can use them: up, not the
// loopback, with a 6-byte MAC address that is not all zeros, in the system's order.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lv::platform {

struct EthernetAdapter {
    std::string name;   // what capture opens: "eth0" here, "\Device\NPF_{GUID}" on Windows
    std::array<uint8_t, 6> mac{};
    std::array<uint8_t, 4> ipv4{};   // the first IPv4 address, first octet first; 0.0.0.0 for none
};

// Empty when the list cannot be read.
std::vector<EthernetAdapter> ListEthernetAdapters();

}  // namespace lv::platform
