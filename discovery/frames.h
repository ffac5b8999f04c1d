#pragma once
// Raw-Ethernet discovery frames of ethertype 0x0909, laid out like ARP but with the operation
// least significant byte first. The probe is 42 bytes with no padding.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lv {

inline constexpr size_t kDiscoveryFrameSize = 42;
inline constexpr uint16_t kDiscoveryEtherType = 0x0909;
inline constexpr uint16_t kOpProbe = 1;
inline constexpr uint16_t kOpReply = 2;

using MacAddress = std::array<uint8_t, 6>;
using Ipv4Address = std::array<uint8_t, 4>;   // first octet first

// "%d.%d.%d.%d" and "%02x-%02x-%02x-%02x-%02x-%02x" (lower-case hex), as the found-camera list
// shows them.
std::string IpText(const Ipv4Address& ip);
std::string MacText(const MacAddress& mac);

std::array<uint8_t, kDiscoveryFrameSize> BuildProbe(const MacAddress& adapterMac,
                                                    const Ipv4Address& adapterIp);

struct DiscoveryReply {
    MacAddress mac{};
    Ipv4Address ip{};
};
// A camera's reply, if the frame is one (at least 42 bytes, ethertype 0x0909, operation 2, and a
// camera MAC that is a station's: neither zero nor a group address).
std::optional<DiscoveryReply> ParseReply(std::span<const uint8_t> frame);

// The simulated camera's side: is this a probe, and the reply to it.
bool IsProbe(std::span<const uint8_t> frame);
std::array<uint8_t, kDiscoveryFrameSize> BuildReply(const MacAddress& destination,
                                                    const MacAddress& cameraMac,
                                                    const Ipv4Address& cameraIp);

}  // namespace lv
