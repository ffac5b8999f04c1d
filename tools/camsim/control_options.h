#pragma once
// The control side's command-line settings: where the control port listens, what the camera
// reports about itself (head version, lens, dead-pixel procedure, presets, identity), where the
// message log goes, and the faults it commits on demand. Filled once by the command line before
// any thread starts; read-only afterwards.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/ipv4.h"
#include "camera_state.h"
#include "cli.h"
#include "reply_header.h"

namespace camsim {

// One preset given on the command line: shown to the operator as ID `id` of cruise group
// `group` (both 1-based), with its name and cruise interval.
struct PresetSeed {
    int group = 1;
    int id = 1;
    std::string name;
    int interval = 0;
    bool operator==(const PresetSeed&) const = default;
};

// Ways the control port misbehaves on demand.
struct ControlFaults {
    int splitReplies = 0;        // > 0: replies go out in pieces of this many bytes
    int replyDelayMs = 0;        // every reply waits this long before it goes out
    std::set<std::pair<int, int>> withheld;   // class:code of queries never answered
    bool closeMidReply = false;  // send half of a reply, then close the connection
    bool silent = false;         // read and log everything, answer nothing
    bool garbage = false;        // answer with random bytes of the reply's size
    bool refuse = false;         // close every connection as soon as it is accepted
    // Not empty: the reply faults above strike only the replies to these class:code queries.
    std::set<std::pair<int, int>> only;
    // The first message of one of these class:code makes the camera reboot instead of acting on
    // it, once per run: a power cut in the middle of whatever the client was doing.
    std::set<std::pair<int, int>> rebootOn;
    // The first N messages the aimed faults above (only, withheld, rebootOn) would strike are
    // served as a sound camera serves them: a client's connect may ask what the fault is for.
    int spare = 0;
};

struct ControlOptions {
    std::string bindAddress = "127.0.0.1";
    uint16_t controlPort = 9000;

    int headMajor = 1;           // 0:101 answer
    int headMinor = 0;
    int32_t lensValue = 0;       // 0:100 answer
    int32_t lensState = 0;
    std::vector<int> dpcScenario{0, 1, 3, 6};   // modes reported by 1:74 / 1:50, step by step
    bool dpcSilent = false;      // --dpc=none: the camera never answers the dead-pixel query
    std::vector<PresetSeed> presets;
    int rebootDowntimeMs = 3000;
    int headUpgradeMs = 5000;    // from the first head firmware chunk to 100 %
    int headRestartMs = 0;       // after reporting 100 %, the head restarts: 0:101 goes unanswered

    std::string iface;           // discovery interface; empty: no discovery
    std::optional<std::array<uint8_t, 6>> mac;   // reported identity; unset: CameraState's
    std::optional<std::array<uint8_t, 4>> ip;    // unset: the bind address
    int discoveryAnswers = 1;    // replies per probe: this camera and the N-1 after it (MAC and address + k)
    std::string logPath;         // JSON lines of every received message; empty: no log
    ReplyHeader replyHeader = ReplyHeader::kEcho;   // what the replies' headers hold

    ControlFaults faults;

    // The identity is applied to the shared state by whichever of the control server and the
    // discovery responder starts first (ApplyIdentity); after that 2:0 and 2:5 own it.
    // A copy of the options gets a flag of its own.
    struct OnceToken {
        mutable std::once_flag flag;
        OnceToken() = default;
        OnceToken(const OnceToken&) {}
        OnceToken& operator=(const OnceToken&) { return *this; }
    } identityApplied;
};

// Shared by the control and stream ports.
const std::string& BindAddress(const ControlOptions& options);

// Puts the configured IP and MAC into the state, once per options object.
void ApplyIdentity(const ControlOptions& options, CameraState& state);

// Value parsers behind the options, exposed for tests. Each returns nothing on a bad value.
std::optional<std::array<uint8_t, 6>> ParseMacText(const std::string& text);     // 00-11-22-33-44-55 or with ':'
std::optional<std::pair<int, int>> ParseClassCode(const std::string& text);       // "1:74"
std::optional<std::pair<int, int>> ParseHeadVersion(const std::string& text);     // "2.5"
std::optional<std::pair<int32_t, int32_t>> ParseLens(const std::string& text);    // "1234,1"
// "-1,8", "1,3,6"; nothing for "none" is handled by the caller.
std::optional<std::vector<int>> ParseDpcScenario(const std::string& text);
// "GROUP:ID:NAME:INTERVAL[,...]", groups 1-4, IDs 1-128, names up to 25 characters.
std::optional<std::vector<PresetSeed>> ParsePresets(const std::string& text);

std::string FormatMac(const std::array<uint8_t, 6>& mac);   // 00-11-22-33-44-55
std::string FormatIp(const std::array<uint8_t, 4>& ip);

}  // namespace camsim
