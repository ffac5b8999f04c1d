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
// the same segment. Reports what it saw; checks nothing itself. `ended`: the camera heard the
// search's probe and the search listened on for its answer; `outcome`: the rows the panel
// shows, "found 0" or "found 1: 192.168.1.201 00-00-12-34-56-01". The search is the program's:
// while the cell runs, g_cameraFinder, the UI dispatcher and the panel records are its own, and
// it leaves them reset. Call it from one thread at a time.
CellResult RunDiscoveryCell(CameraFault fault);

}  // namespace lv::test
