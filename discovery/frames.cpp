/*
 * Builds and reads the discovery frames, laid out like ARP under ethertype 0x0909: the probe a
 * computer broadcasts and the reply a camera sends back, plus the text forms of addresses.
 */
#include "discovery/frames.h"

#include <algorithm>
#include <cstdio>

namespace lv {

namespace {
// Destination at 0, source at 6, ethertype at 12, length bytes 6 and 4 at 18 and 19, the operation
// low byte first at 20; bytes 14 to 17 keep the caller's zeros.
void PutArpLikeHead(uint8_t* f, const MacAddress& dst, const MacAddress& src, uint16_t op)
{
    std::copy(dst.begin(), dst.end(), f);
    std::copy(src.begin(), src.end(), f + 6);
    f[12] = 0x09;
    f[13] = 0x09;
    f[18] = 6;
    f[19] = 4;
    f[20] = static_cast<uint8_t>(op);
    f[21] = static_cast<uint8_t>(op >> 8);
}

bool HasOperation(std::span<const uint8_t> frame, uint16_t op)
{
    // The length test comes first, so these reads and ParseReply's up to byte 31 stay inside the
    // frame; bytes 0x34 at 20 and 0x12 at 21 read as 0x1234.
    return frame.size() >= kDiscoveryFrameSize && frame[12] == 0x09 && frame[13] == 0x09 &&
           (frame[20] | (frame[21] << 8)) == op;
}
}  // namespace

std::string IpText(const Ipv4Address& ip)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
    return text;
}

std::string MacText(const MacAddress& mac)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return text;
}

std::array<uint8_t, kDiscoveryFrameSize> BuildProbe(const MacAddress& adapterMac,
                                                    const Ipv4Address& adapterIp)
{
    // Value-initialised, so any byte not written below is zero.
    std::array<uint8_t, kDiscoveryFrameSize> f{};
    const MacAddress broadcast{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    PutArpLikeHead(f.data(), broadcast, adapterMac, kOpProbe);
    std::copy(adapterIp.begin(), adapterIp.end(), f.begin() + 28);
    std::fill(f.begin() + 32, f.begin() + 38, 0xFF);
    f[38] = 0xC0;
    f[39] = 0xA8;
    f[40] = 0x01;
    f[41] = 0x00;
    return f;
}

std::optional<DiscoveryReply> ParseReply(std::span<const uint8_t> frame)
{
    if (!HasOperation(frame, kOpReply))
        return std::nullopt;
    DiscoveryReply r;
    std::copy_n(frame.begin() + 22, 6, r.mac.begin());
    std::copy_n(frame.begin() + 28, 4, r.ip.begin());
    // An answer cut short after its operation field reaches us padded with zeros to Ethernet's
    // 60 bytes, and reads as a camera 00-00-00-00-00-00 at 0.0.0.0. No camera has a zero or a
    // group (multicast, broadcast) MAC address.
    const bool zero = std::all_of(r.mac.begin(), r.mac.end(), [](uint8_t b) { return b == 0; });
    // The group bit is the lowest bit of the first byte: a MAC starting with 01 is rejected.
    if (zero || (r.mac[0] & 0x01) != 0)
        return std::nullopt;
    return r;
}

bool IsProbe(std::span<const uint8_t> frame) { return HasOperation(frame, kOpProbe); }

std::array<uint8_t, kDiscoveryFrameSize> BuildReply(const MacAddress& destination,
                                                    const MacAddress& cameraMac,
                                                    const Ipv4Address& cameraIp)
{
    std::array<uint8_t, kDiscoveryFrameSize> f{};
    PutArpLikeHead(f.data(), destination, cameraMac, kOpReply);
    std::copy(cameraMac.begin(), cameraMac.end(), f.begin() + 22);
    std::copy(cameraIp.begin(), cameraIp.end(), f.begin() + 28);
    // The reply echoes the destination MAC at 32, where the probe carried six 0xFF bytes.
    std::copy(destination.begin(), destination.end(), f.begin() + 32);
    return f;
}

}  // namespace lv
