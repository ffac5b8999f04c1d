#pragma once
// The machine's network adapters as discovery sees them: those that are up, are not the
// loopback and have a 6-byte MAC address, in the system's order, each with its first IPv4
// address. The list is read once, at start-up; adapters added later are not searched.

#include <array>
#include <string>

#include "discovery/frames.h"

namespace lv {

struct AdapterRecord {
    std::string name;     // the system's name ("eth0"), which is also the capture device's name
    MacAddress mac{};
    Ipv4Address ipv4{};   // the first IPv4 address, 0.0.0.0 when it has none
};

inline constexpr int kMaxAdapters = 16;

struct AdapterTable {
    std::array<AdapterRecord, kMaxAdapters> records;
    int count = 0;   // adapters found; those beyond the sixteenth are counted but not stored
    int stored() const { return count < kMaxAdapters ? count : kMaxAdapters; }
};

// Fills the table from the system's list (platform/adapters.h) and returns the count; 0 when the list cannot be read.
int EnumerateAdapters(AdapterTable& table);

}  // namespace lv
