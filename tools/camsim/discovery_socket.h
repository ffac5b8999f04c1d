#pragma once
// The raw-Ethernet side of the discovery responder: a packet socket bound to one interface for
// ethertype 0x0909, and the reply a camera gives to a probe. The test's probing end uses the
// same socket helpers from the other end of a link.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "discovery/frames.h"

namespace camsim {

// An AF_PACKET socket receiving and sending ethertype 0x0909 on `iface`; -1 when the interface
// does not exist or the process may not open raw sockets (root is needed).
int OpenDiscoverySocket(const std::string& iface, int& ifindex);

// Sends a whole Ethernet frame; its first six bytes are the destination.
bool SendDiscoveryFrame(int sock, int ifindex, std::span<const uint8_t> frame);

// The 42-byte reply to a probe frame, or nothing when the frame is not a probe.
std::optional<std::array<uint8_t, lv::kDiscoveryFrameSize>> AnswerProbe(std::span<const uint8_t> frame,
                                                                        const lv::MacAddress& mac,
                                                                        const lv::Ipv4Address& ip);

}  // namespace camsim
