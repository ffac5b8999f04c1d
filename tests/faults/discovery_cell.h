#pragma once
// The discovery row of the fault matrix: "Search camera ip" as the window runs it, against a
// simulated camera that misbehaves as one fault says, on an Ethernet segment of network
// namespaces made for the cell. Needs root, `ip netns` and libpcap.
#include <string>

#include "camera_fault.h"

namespace lv::test {

// Why the discovery cells cannot run on this machine, or an empty text when they can.
std::string DiscoveryCellsUnavailable();

// One search against a camera with `fault` on the segment, then one against a healthy camera on
// the same segment. Reports what it saw; checks nothing itself.
CellResult RunDiscoveryCell(CameraFault fault);

}  // namespace lv::test
