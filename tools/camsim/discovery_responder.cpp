// Answers the client's raw-Ethernet probes (ethertype 0x0909) on one interface, as a camera
// does whatever IP address it carries: every operation-1 probe gets an operation-2 reply,
// addressed to the probe's sender, with the camera's MAC and IPv4 address, unless a fault asked
// for on the command line withholds, scrambles, cuts or splits it (discovery_faults.h). Several
// simulated cameras can answer at once, each on its own interface or in its own network namespace.

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "control_options.h"
#include "control_server.h"
#include "discovery/frames.h"
#include "discovery_faults.h"
#include "discovery_socket.h"
#include "json_log.h"

namespace camsim {

int OpenDiscoverySocket(const std::string& iface, int& ifindex)
{
    ifindex = static_cast<int>(if_nametoindex(iface.c_str()));
    if (ifindex == 0)
        return -1;
    const int sock = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(lv::kDiscoveryEtherType));
    if (sock < 0)
        return -1;
    sockaddr_ll addr{};
    addr.sll_family = AF_PACKET;
    addr.sll_protocol = htons(lv::kDiscoveryEtherType);
    addr.sll_ifindex = ifindex;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(sock);
        return -1;
    }
    return sock;
}

bool SendDiscoveryFrame(int sock, int ifindex, std::span<const uint8_t> frame)
{
    if (frame.size() < 6)
        return false;
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(lv::kDiscoveryEtherType);
    to.sll_ifindex = ifindex;
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, frame.data(), 6);
    return ::sendto(sock, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           static_cast<long>(frame.size());
}

std::optional<std::array<uint8_t, lv::kDiscoveryFrameSize>> AnswerProbe(std::span<const uint8_t> frame,
                                                                        const lv::MacAddress& mac,
                                                                        const lv::Ipv4Address& ip)
{
    if (!lv::IsProbe(frame))
        return std::nullopt;
    lv::MacAddress sender{};
    std::copy_n(frame.begin() + 6, 6, sender.begin());
    return lv::BuildReply(sender, mac, ip);
}

namespace {

// The identity `k` places after `base`, counting in its last bytes.
template <size_t N>
std::array<uint8_t, N> Nth(std::array<uint8_t, N> base, int k)
{
    unsigned carry = static_cast<unsigned>(k);
    for (size_t i = N; i-- > 0 && carry != 0;) {
        const unsigned sum = base[i] + (carry & 0xFFu);
        base[i] = static_cast<uint8_t>(sum);
        carry = (carry >> 8) + (sum >> 8);
    }
    return base;
}

}  // namespace

int RunDiscoveryResponder(const ControlOptions& options, CameraState& state, const std::atomic<bool>& stop)
{
    if (options.iface.empty())
        return 0;
    ApplyIdentity(options, state);
    int ifindex = 0;
    const int sock = OpenDiscoverySocket(options.iface, ifindex);
    if (sock < 0) {
        std::fprintf(stderr, "camsim: cannot answer discovery on %s: %s\n", options.iface.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::shared_ptr<JsonLog> log = JsonLog::Open(options.logPath);
    std::mt19937 random(0x0909);   // garbage answers, the same on every run

    uint8_t frame[2048];
    while (!stop) {
        pollfd pfd{sock, POLLIN, 0};
        if (::poll(&pfd, 1, 50) <= 0)
            continue;
        sockaddr_ll from{};
        socklen_t fromLen = sizeof from;
        const long got = ::recvfrom(sock, frame, sizeof frame, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
        // Our own replies come back to a packet socket as outgoing frames; only probes count.
        if (got <= 0 || from.sll_pkttype == PACKET_OUTGOING)
            continue;
        lv::MacAddress mac;
        lv::Ipv4Address ip;
        {
            std::lock_guard lock(state.identityMutex);
            mac = state.mac;
            ip = state.ip;
        }
        if (!lv::IsProbe({frame, static_cast<size_t>(got)}))
            continue;
        // Several answers go out back to back, as a burst from a crowded segment.
        bool sent = true;
        for (int k = 0; k < options.discoveryAnswers; ++k) {
            const auto reply = AnswerProbe({frame, static_cast<size_t>(got)}, Nth(mac, k), Nth(ip, k));
            const DiscoveryAnswer answer = ShapeDiscoveryAnswer(*reply, options.faults, random);
            for (const std::string& kind : answer.faults)
                if (log)
                    log->event("fault", {{"kind", kind}, {"command", "probe"}, {"reply_len", reply->size()}});
            sent = !answer.frames.empty() && sent;
            for (const auto& piece : answer.frames)
                sent = SendDiscoveryFrame(sock, ifindex, piece) && sent;
        }
        if (log)
            log->event("probe", {{"iface", options.iface},
                                 {"from", FormatMac({frame[6], frame[7], frame[8], frame[9], frame[10], frame[11]})},
                                 {"mac", FormatMac(mac)},
                                 {"ip", FormatIp(ip)},
                                 {"answered", sent}});
    }
    ::close(sock);
    return 0;
}

}  // namespace camsim
