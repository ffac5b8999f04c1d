#pragma once
// The test bench of the end-to-end discovery tests: a client namespace whose two adapters lead
// to two Ethernet segments, each in a namespace of its own with simulated cameras answering
// probes. One camera sits in a subnet other than its adapter's, and one camera is heard on both
// segments (the same MAC and address on each), as a camera on a segment that two adapters of
// the client reach.
//
//   client: prb1 02-00-00-00-00-01 10.20.1.1/24 ---- a0 (segment A): camera A 192.168.1.201,
//                                                                    camera S 10.20.1.50
//           prb2 02-00-00-00-00-02 10.20.2.1/24 ---- b0 (segment B): camera B 172.16.5.9,
//                                                                    camera S 10.20.1.50
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "camera_in_namespace.h"
#include "discovery/frames.h"
#include "discovery_socket.h"
#include "test_network.h"

namespace lv::test {

struct SimulatedCamera {
    MacAddress mac;
    Ipv4Address ip;
};

inline const SimulatedCamera kCameraA{{0x00, 0x00, 0x12, 0x34, 0x56, 0x01}, {192, 168, 1, 201}};
inline const SimulatedCamera kCameraB{{0x00, 0x00, 0x12, 0x34, 0x56, 0x02}, {172, 16, 5, 9}};
inline const SimulatedCamera kCameraS{{0x00, 0x00, 0x12, 0x34, 0x56, 0x99}, {10, 20, 1, 50}};
inline const MacAddress kPrb1Mac{0x02, 0, 0, 0, 0, 0x01};
inline const MacAddress kPrb2Mac{0x02, 0, 0, 0, 0, 0x02};

// Sends probes from `iface` of namespace `ns` (as the adapter `mac`) until every camera of
// `macs` has answered, or `limitMs` passes: the responders are listening then. True when all did.
inline bool AllAnswer(const std::string& ns, const std::string& iface, const MacAddress& mac,
                      std::set<MacAddress> macs, int limitMs = 10000)
{
    bool all = false;
    InNamespace(ns, [&] {
        int ifindex = 0;
        const int sock = camsim::OpenDiscoverySocket(iface, ifindex);
        if (sock < 0)
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!macs.empty() && std::chrono::steady_clock::now() < until) {
            const auto reply = ProbeAndWait(sock, ifindex, BuildProbe(mac, {0, 0, 0, 0}), 500);
            if (const auto parsed = ParseReply(reply))
                macs.erase(parsed->mac);
        }
        ::close(sock);
        all = macs.empty();
    });
    return all;
}

class TwoSegments {
public:
    // Empty when the bench stands and every camera answers; otherwise why not.
    std::string Build()
    {
        client = m_net.addNamespace("cl");
        segmentA = m_net.addNamespace("sa");
        segmentB = m_net.addNamespace("sb");
        if (client.empty() || segmentA.empty() || segmentB.empty())
            return "namespaces could not be made";
        if (!m_net.link(client, "prb1", "02:00:00:00:00:01", segmentA, "a0", "02:00:00:00:01:01") ||
            !m_net.link(client, "prb2", "02:00:00:00:00:02", segmentB, "b0", "02:00:00:00:02:01") ||
            !m_net.addAddress(client, "prb1", "10.20.1.1/24") || !m_net.addAddress(client, "prb2", "10.20.2.1/24"))
            return "links could not be made";
        Add(segmentA, "a0", kCameraA);
        Add(segmentA, "a0", kCameraS);
        Add(segmentB, "b0", kCameraB);
        Add(segmentB, "b0", kCameraS);
        if (!AllAnswer(client, "prb1", kPrb1Mac, {kCameraA.mac, kCameraS.mac}) ||
            !AllAnswer(client, "prb2", kPrb2Mac, {kCameraB.mac, kCameraS.mac}))
            return "the simulated cameras do not answer";
        return {};
    }
    // Another responder on a segment ("a0" of segment A, say), answering as `answers` cameras.
    void Add(const std::string& ns, const std::string& iface, const SimulatedCamera& camera, int answers = 1)
    {
        m_cameras.push_back(std::make_unique<CameraInNamespace>(ns, iface, camera.mac, camera.ip, "", answers));
    }

    std::string client, segmentA, segmentB;

private:
    TestNetwork m_net{"lvds"};
    std::vector<std::unique_ptr<CameraInNamespace>> m_cameras;   // stopped before the namespaces go
};

// The rows the client should list, as (IP text, MAC text), in no particular order.
inline std::set<std::pair<std::string, std::string>> ExpectedRows()
{
    std::set<std::pair<std::string, std::string>> rows;
    for (const SimulatedCamera* c : {&kCameraA, &kCameraB, &kCameraS})
        rows.insert({IpText(c->ip), MacText(c->mac)});
    return rows;
}

}  // namespace lv::test
