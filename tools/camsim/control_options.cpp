/*
 * Turns the control side's command-line text into one ControlOptions and puts the configured
 * identity into the shared camera state. RegisterControlOptions registers every control switch
 * with the Cli. Each setter parses its text, most write their field only when the text is good,
 * and each returns whether it was, so Cli can reject the argument. The parsers split on fixed
 * separators and check the number of parts and each part's range. ApplyIdentity copies the MAC and
 * address into the state under identityMutex, once per options object.
 */
#include "control_options.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <functional>
#include <tuple>
#include <cstdio>
#include <memory>
#include <sstream>

#include "base/option_value.h"
#include "control_server.h"

namespace camsim {

namespace {

// std::getline yields no field after a trailing separator, so one is added: "a,b," splits to "a",
// "b" and "", while "" splits to nothing.
std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    if (!text.empty() && text.back() == sep)
        parts.emplace_back();
    return parts;
}

std::optional<long> ParseInt(const std::string& text, long lo, long hi)
{
    return lv::ParseOptionNumber<long>(text, lo, hi);
}

// Accepts one or two hex digits in either case and nothing else: "0a" gives 10, while "123", "0x1"
// and "" fail.
std::optional<uint8_t> ParseHexByte(const std::string& text)
{
    unsigned value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
    if (text.empty() || text.size() > 2 || ec != std::errc() || ptr != end)
        return std::nullopt;
    return static_cast<uint8_t>(value);
}

// The setter keeps a reference to field, which must outlive it. It writes field only when ParseInt
// accepts the text and tells Cli whether it did. The bounds must fit T, as 0 to 65535 does for the
// 16-bit control port.
template <typename T>
std::function<bool(const std::string&)> IntInto(T& field, long lo, long hi)
{
    return [&field, lo, hi](const std::string& v) {
        auto n = ParseInt(v, lo, hi);
        if (n)
            field = static_cast<T>(*n);
        return n.has_value();
    };
}

// A repeatable CLASS:CODE option adding to `set`.
std::function<bool(const std::string&)> ClassCodeInto(std::set<std::pair<int, int>>& set)
{
    // Each repeat of the option adds a pair, and a pair given twice is kept once.
    return [&set](const std::string& v) {
        auto cc = ParseClassCode(v);
        if (cc)
            set.insert(*cc);
        return cc.has_value();
    };
}

}  // namespace

// Returns a reference into options, valid for as long as options lives.
const std::string& BindAddress(const ControlOptions& options) { return options.bindAddress; }

void ApplyIdentity(const ControlOptions& options, CameraState& state)
{
    // The once_flag belongs to the options object, so the first caller writes the identity and
    // later calls do nothing, even when they pass another state.
    std::call_once(options.identityApplied.flag, [&] {
        std::lock_guard lock(state.identityMutex);
        // Without --mac the state's default MAC stays.
        if (options.mac)
            state.mac = *options.mac;
        if (options.ip)
            state.ip = *options.ip;
        else if (auto bound = lv::ParseIpv4(options.bindAddress); bound && *bound != std::array<uint8_t, 4>{})
            state.ip = *bound;
    });
}

std::optional<std::array<uint8_t, 6>> ParseMacText(const std::string& text)
{
    // The separator is ':' if the text holds one anywhere, else '-', so mixed separators give the
    // wrong number of parts or a part longer than two digits and fail.
    const char sep = text.find(':') != std::string::npos ? ':' : '-';
    auto parts = Split(text, sep);
    // A trailing separator makes a seventh, empty part, so "00-11-22-33-44-55-" is rejected.
    if (parts.size() != 6)
        return std::nullopt;
    std::array<uint8_t, 6> mac{};
    for (size_t i = 0; i < 6; ++i) {
        auto b = ParseHexByte(parts[i]);
        if (!b)
            return std::nullopt;
        mac[i] = *b;
    }
    return mac;
}

std::optional<std::pair<int, int>> ParseClassCode(const std::string& text)
{
    // Needs exactly one ':' with a number on each side, each bounded by 0 and 65535: "1:74" gives
    // (1, 74).
    auto parts = Split(text, ':');
    if (parts.size() != 2)
        return std::nullopt;
    auto cls = ParseInt(parts[0], 0, 65535);
    auto code = ParseInt(parts[1], 0, 65535);
    if (!cls || !code)
        return std::nullopt;
    return std::pair<int, int>(static_cast<int>(*cls), static_cast<int>(*code));
}

std::optional<std::pair<int, int>> ParseHeadVersion(const std::string& text)
{
    // "2.5" gives (2, 5), and a third part such as "2.5.1" fails.
    auto parts = Split(text, '.');
    if (parts.size() != 2)
        return std::nullopt;
    // Each number travels as one signed byte.
    auto major = ParseInt(parts[0], -128, 127);
    auto minor = ParseInt(parts[1], -128, 127);
    if (!major || !minor)
        return std::nullopt;
    return std::pair<int, int>(static_cast<int>(*major), static_cast<int>(*minor));
}

std::optional<std::pair<int32_t, int32_t>> ParseLens(const std::string& text)
{
    auto parts = Split(text, ',');
    if (parts.size() != 2)
        return std::nullopt;
    // Both numbers are bounded by the int32_t limits before the cast, so the cast keeps their
    // values.
    auto value = ParseInt(parts[0], INT32_MIN, INT32_MAX);
    auto state = ParseInt(parts[1], INT32_MIN, INT32_MAX);
    if (!value || !state)
        return std::nullopt;
    return std::pair<int32_t, int32_t>(static_cast<int32_t>(*value), static_cast<int32_t>(*state));
}

std::optional<std::vector<int>> ParseDpcScenario(const std::string& text)
{
    std::vector<int> modes;
    // Empty text has no parts, so the empty check below rejects it instead of returning an empty
    // scenario.
    for (const std::string& part : Split(text, ',')) {
        auto mode = ParseInt(part, INT32_MIN, INT32_MAX);
        if (!mode)
            return std::nullopt;
        modes.push_back(static_cast<int>(*mode));
    }
    if (modes.empty())
        return std::nullopt;
    return modes;
}

std::optional<std::vector<PresetSeed>> ParsePresets(const std::string& text)
{
    std::vector<PresetSeed> seeds;
    // Empty text gives an empty list, so "--presets=" starts the head with no presets.
    if (text.empty())
        return seeds;
    for (const std::string& item : Split(text, ',')) {
        auto f = Split(item, ':');
        // Each item needs exactly four fields, so a name cannot contain ':' or ','. The name may
        // be empty, and its 25-character limit is counted in bytes.
        if (f.size() != 4 || f[2].size() > 25)
            return std::nullopt;
        auto group = ParseInt(f[0], 1, 4);
        auto id = ParseInt(f[1], 1, 128);
        auto interval = ParseInt(f[3], 0, 255);
        if (!group || !id || !interval)
            return std::nullopt;
        // "1:3:Door:10" becomes group 1, ID 3, name "Door" and interval 10.
        seeds.push_back({static_cast<int>(*group), static_cast<int>(*id), f[2], static_cast<int>(*interval)});
    }
    return seeds;
}

std::string FormatMac(const std::array<uint8_t, 6>& mac)
{
    // Holds 17 characters and the terminating NUL; upper-case hex separated by '-' is a form
    // ParseMacText reads back.
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5]);
    return text;
}

std::string FormatIp(const std::array<uint8_t, 4>& ip)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
    return text;
}

std::unique_ptr<ControlOptions> RegisterControlOptions(Cli& cli)
{
    // The options live on the heap, so the address every setter captures stays fixed when the
    // pointer is returned; the object must outlive cli.parse.
    auto options = std::make_unique<ControlOptions>();
    ControlOptions& o = *options;

    cli.option("bind", "ADDRESS", "address both ports listen on (default 127.0.0.1)",
               [&o](const std::string& v) {
                   // Only text that ParseIpv4 accepts is stored; it stays text and is parsed again
                   // by ApplyIdentity.
                   if (!lv::ParseIpv4(v))
                       return false;
                   o.bindAddress = v;
                   return true;
               });
    cli.option("control-port", "PORT", "control port (default 9000; 0 picks a free one)",
               IntInto(o.controlPort, 0, 65535));
    cli.option("head-version", "MAJOR.MINOR", "pan/tilt head version answered to 0:101 (default 1.0)",
               [&o](const std::string& v) {
                   auto ver = ParseHeadVersion(v);
                   if (ver)
                       std::tie(o.headMajor, o.headMinor) = *ver;
                   return ver.has_value();
               });
    cli.option("lens", "VALUE,STATE", "lens correction answer to 0:100: measured value and state -1/0/1 (default 0,0)",
               [&o](const std::string& v) {
                   auto lens = ParseLens(v);
                   if (lens)
                       std::tie(o.lensValue, o.lensState) = *lens;
                   return lens.has_value();
               });
    cli.option("dpc", "MODES|none",
               "dead-pixel modes reported step by step by 1:74 and 1:50, e.g. 0,1,3,6 (default), -1,8 "
               "or 1,3,6; none: never answer 1:74",
               [&o](const std::string& v) {
                   // "none" is tested before parsing, and a real scenario clears dpcSilent again,
                   // so the last --dpc given decides.
                   if (v == "none") {
                       o.dpcSilent = true;
                       return true;
                   }
                   auto modes = ParseDpcScenario(v);
                   if (modes) {
                       o.dpcScenario = *modes;
                       o.dpcSilent = false;
                   }
                   return modes.has_value();
               });
    cli.option("presets", "G:ID:NAME:SECS[,...]", "presets the head starts with, each added to its cruise group",
               [&o](const std::string& v) {
                   // Each --presets replaces the earlier list, unlike the CLASS:CODE options,
                   // which accumulate.
                   auto seeds = ParsePresets(v);
                   if (seeds)
                       o.presets = *seeds;
                   return seeds.has_value();
               });
    cli.option("reboot-downtime-ms", "MS", "how long 1:42, 1:73 and 1:70 keep both ports refusing clients (default 3000)",
               IntInto(o.rebootDowntimeMs, 0, 3600000));
    cli.option("head-upgrade-ms", "MS", "time from the first head firmware chunk to 100 % progress (default 5000)",
               IntInto(o.headUpgradeMs, 0, 3600000));
    cli.option("head-restart-ms", "MS", "after reporting 100 %, the head restarts for MS: 0:101 goes unanswered meanwhile (default 0)",
               IntInto(o.headRestartMs, 0, 3600000));
    cli.option("iface", "NAME", "network interface to answer discovery probes on (needs root)",
               [&o](const std::string& v) {
                   // An empty name is refused, since an empty iface means no discovery.
                   o.iface = v;
                   return !v.empty();
               });
    cli.option("mac", "XX-XX-XX-XX-XX-XX", "MAC address the camera reports (default 00-00-12-34-56-78)",
               [&o](const std::string& v) {
                   o.mac = ParseMacText(v);
                   return o.mac.has_value();
               });
    cli.option("ip", "ADDRESS", "IPv4 address the camera reports (default: the bind address)",
               [&o](const std::string& v) {
                   o.ip = lv::ParseIpv4(v);
                   return o.ip.has_value();
               });
    cli.option("discovery-answers", "N",
               "answer each discovery probe as N cameras, MACs and addresses counting up from this one's (default 1)",
               IntInto(o.discoveryAnswers, 1, 65536));
    cli.option("log", "FILE", "write every control message received, and what came of it, as JSON lines",
               [&o](const std::string& v) {
                   o.logPath = v;
                   return !v.empty();
               });
    cli.option("reply-header", "echo|zero|random",
               "control port: the 8-byte header of every reply that has one (all but 0:100's) names the "
               "query (echo, default), is zeros, or random bytes",
               [&o](const std::string& v) {
                   auto kind = ParseReplyHeader(v);
                   if (kind)
                       o.replyHeader = *kind;
                   return kind.has_value();
               });
    // The minimum of 1 means a value given here can never mean "no split"; only the default 0
    // does.
    cli.option("fault-split-replies", "N", "control port: send replies in pieces of N bytes (discovery: answers in frames of N bytes)",
               IntInto(o.faults.splitReplies, 1, 65536));
    cli.option("fault-reply-delay", "MS", "control port: hold every reply back for MS milliseconds",
               IntInto(o.faults.replyDelayMs, 0, 3600000));
    cli.option("fault-withhold", "CLASS:CODE", "control port: never answer this query (repeatable)",
               ClassCodeInto(o.faults.withheld));
    cli.option("fault-only", "CLASS:CODE",
               "control port: the reply faults strike only the replies to this query (repeatable)",
               ClassCodeInto(o.faults.only));
    cli.option("fault-reboot-on", "CLASS:CODE",
               "control port: reboot at the first message of this class:code instead of acting on it "
               "(repeatable; once per run)",
               ClassCodeInto(o.faults.rebootOn));
    cli.option("fault-spare", "N",
               "control port: serve the first N messages the aimed faults (--fault-only, --fault-withhold, "
               "--fault-reboot-on) would strike as if there were no fault",
               IntInto(o.faults.spare, 0, 1000000));
    // Flags only switch a fault on; no switch turns one off again.
    cli.flag("fault-control-close-mid-reply", "control port: send half of a reply, then close (discovery: half an answer)",
             [&o] { o.faults.closeMidReply = true; });
    cli.flag("fault-control-silent", "control port and discovery: log every message but answer nothing",
             [&o] { o.faults.silent = true; });
    cli.flag("fault-control-garbage", "control port and discovery: answer with random bytes of the right size",
             [&o] { o.faults.garbage = true; });
    cli.flag("refuse-control", "control port: close every connection at once (discovery: no answer)",
             [&o] { o.faults.refuse = true; });
    return options;
}

}  // namespace camsim
