/*
 * Turns lumivane-cli's argument list into a CliOptions, or into a usage error, and builds the
 * --help text from the verb table. The first word picks the verb; a group name takes the next word
 * as well. Every later argument is either an option, checked against what that verb takes and read
 * into a field, verbValues or verbSteps, or a positional. Leading positionals that look like
 * dotted quads become camera addresses and the rest are the verb's arguments. The verb's check and
 * then its implied hook run last, and any mistake ends parsing through Refuse.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <span>

#include "base/ipv4.h"
#include "base/option_value.h"
#include "cli/station_options.h"
#include "cli/verbs.h"

namespace lv::cli {

namespace {

// Builds a fresh options object that holds only the usage-error action and its message, so no
// partly parsed field reaches the caller.
CliOptions Refuse(std::string why)
{
    CliOptions c;
    c.action = CliOptions::Action::kUsageError;
    c.error = std::move(why);
    return c;
}

// Writes `value` only on success; on failure it keeps its default, so a refused "--param 70000"
// leaves c.param at 0.
template <class T>
bool ParseNumber(const std::string& text, T& value, T low, T high)
{
    const std::optional<T> parsed = ParseOptionNumber<T>(text, low, high);
    if (parsed)
        value = *parsed;
    return parsed.has_value();
}

bool LooksLikeOption(const std::string& arg)
{
    // A negative number is an argument ("send ADDRESS 1:84 -1"), not an option.
    if (arg.size() < 2 || arg[0] != '-')
        return false;
    // Any text that parses as an int32 counts as a number: "-1" is an argument, while "--json"
    // fails the parse and is an option.
    int32_t ignored = 0;
    return !ParseNumber<int32_t>(arg, ignored, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

// Every verb takes these.
constexpr std::string_view kEveryVerbOptions[] = {"--", "--help", "-h", "--json", "--verbose"};
// A verb with cameras takes these for their connections.
constexpr std::string_view kConnectionOptions[] = {"--timeout", "--wait", "--stream-port", "--control-port"};
// Read into CliOptions' own fields, for the verbs that name them.
constexpr std::string_view kToolOptions[] = {"--param", "--next", "--step", "--run", "--report", "--wait",
                                             "--store", "--unit", "--csv", "--from-ini"};

bool Lists(std::span<const std::string_view> names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A verb takes the options every verb takes, the connection options unless it runs without cameras
// (runAlone set), its own options and flags, and its station options.
bool Takes(const VerbSpec& verb, std::string_view name)
{
    return Lists(kEveryVerbOptions, name) || (!verb.runAlone && Lists(kConnectionOptions, name)) ||
           Lists(verb.options, name) || Lists(verb.flags, name) || TakesStationOption(verb.name, name);
}

// Some verb takes it: to another verb it is a mistake of its own kind, not an unknown option.
bool SomeVerbTakes(std::string_view name)
{
    // Used only to pick between the two refusals: a name some other verb takes is reported as
    // "VERB does not take NAME", any other as unknown.
    const auto verbs = Verbs();
    return std::any_of(verbs.begin(), verbs.end(), [name](const VerbSpec& verb) { return Takes(verb, name); });
}

// One of the verb's own options that take a value: true when args[i] is one; `error` names a
// missing value.
bool TakeVerbValue(const VerbSpec& verb, const std::vector<std::string>& args, size_t& i,
                   CliOptions& c, std::string& error)
{
    // Skips the names in kToolOptions because ParseCliOptions reads those into CliOptions' own
    // fields; the first remaining option that matches args[i] wins.
    for (const std::string_view name : verb.options) {
        if (Lists(kToolOptions, name))
            continue;
        std::string value;
        bool missing = false;
        if (!TakeOptionValue(args, i, std::string(name), value, missing))
            continue;
        // Even with no value the option counts as taken and is recorded as empty, so the caller
        // stops searching and refuses on the non-empty error.
        if (missing)
            error = std::string(name) + " needs a value";
        c.verbValues[std::string(name)] = value;
        c.verbSteps.emplace_back(name, value);
        return true;
    }
    return false;
}

// "10", "12.5".
std::string SecondsText(int milliseconds)
{
    char text[32];
    // %g drops trailing zeros: 10000 ms gives "10", 12500 gives "12.5" and 900000 gives "900".
    std::snprintf(text, sizeof text, "%g", milliseconds / 1000.0);
    return text;
}

// What a verb's arguments add to its default.
std::string_view TimeoutNote(std::string_view verb)
{
    // The returned text goes right after "N s" in the time-out table of CliUsage.
    if (verb == "upgrade" || verb == "upgrade-head")
        return ", and 1.5 s per MiB of the file";
    if (verb == "dpc")
        return "; with --run 900 s";
    if (verb == "ptz move" || verb == "record")
        return ", and --for";
    return {};
}

}  // namespace

// !(x > 0) also rejects NaN; the cap of a day keeps x * 1000 at most 86,400,000, within int.
// "12.5" gives 12500, while "0.0004" gives 0.4 ms, which truncates to 0 and is refused.
bool ParseSeconds(const std::string& text, int& milliseconds)
{
    const std::optional<double> seconds = ParseOptionNumber<double>(text);
    if (!seconds || !(*seconds > 0) || *seconds > 86400)
        return false;
    milliseconds = static_cast<int>(*seconds * 1000);
    return milliseconds > 0;
}

bool ParseInt(const std::string& text, int& value, int low, int high)
{
    return ParseNumber<int>(text, value, low, high);
}

bool IsCameraAddress(const std::string& text)
{
    const std::optional<Ipv4> ip = ParseIpv4(text);
    return ip && *ip != Ipv4{};
}

CliOptions ParseCliOptions(const std::vector<std::string>& args)
{
    CliOptions c;
    if (args.empty())
        return Refuse("no verb given");
    // The three help spellings are accepted as the first word, before any verb.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        c.action = CliOptions::Action::kHelp;
        return c;
    }
    if (args[0] == "--version") {
        c.action = CliOptions::Action::kVersion;
        return c;
    }
    // Anything that looks like an option in the verb's place is refused; a negative number goes on
    // as a verb name and fails as unknown.
    if (LooksLikeOption(args[0]))
        return Refuse("the verb comes first, options after it: " + args[0]);
    c.verb = args[0];
    size_t first = 1;
    const VerbSpec* verb = FindVerb(c.verb);
    // The word is not a verb but names a group: with "ptz presets", "ptz" is the group, and the
    // verb becomes the two words joined by a space.
    if (const std::string group = VerbsOfGroup(c.verb); !verb && !group.empty()) {
        if (args.size() > 1 && (args[1] == "--help" || args[1] == "-h")) {
            c.action = CliOptions::Action::kHelp;
            return c;
        }
        // A group with nothing after it, or an option after it, lists the group's verbs in the
        // refusal.
        if (args.size() < 2 || LooksLikeOption(args[1]))
            return Refuse(c.verb + " needs one of: " + group);
        c.verb += " " + args[1];
        // An unknown second word leaves verb null, so the refusal below reads "unknown verb: ptz
        // xyz".
        verb = FindVerb(c.verb);
        first = 2;
    }
    if (!verb)
        return Refuse("unknown verb: " + c.verb);
    // Set before the options so that --timeout overwrites it; the implied hook changes it only
    // when no --timeout was given.
    c.timeoutMs = verb->defaultTimeoutMs;

    std::vector<std::string> positionals;
    bool optionsEnded = false;
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--", every argument is positional, even one that starts with '-'.
        if (optionsEnded || !LooksLikeOption(arg)) {
            positionals.push_back(arg);
            continue;
        }
        // "--group=2" is the option --group.
        const std::string name = arg.substr(0, arg.find('='));
        // Checked before any branch below, so a verb that does not take an option is refused even
        // though a branch could parse it.
        if (!Takes(*verb, name))
            return Refuse(SomeVerbTakes(name) ? c.verb + " does not take " + name : "unknown option: " + arg);
        std::string value;
        bool missing = false;
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            c.action = CliOptions::Action::kHelp;
            return c;
        } else if (arg == "--json") {
            c.json = true;
        } else if (verb->runAlone && TakeOptionValue(args, i, "--wait", value, missing)) {
            if (missing || !ParseSeconds(value, c.waitMs))
                return Refuse("--wait needs a number of seconds");
        } else if (arg == "--wait") {
            c.wait = true;
        } else if (arg == "--verbose") {
            c.verbose = true;
        } else if (arg == "--next") {
            c.nextAddress = true;
        } else if (arg == "--run") {
            c.run = true;
        } else if (TakeOptionValue(args, i, "--timeout", value, missing)) {
            if (missing || !ParseSeconds(value, c.timeoutMs))
                return Refuse("--timeout needs a number of seconds");
            // Tells the implied hook that the user chose the time-out, so the verb's own default
            // is not applied over it.
            c.timeoutGiven = true;
        } else if (TakeOptionValue(args, i, "--report", value, missing)) {
            if (missing || value.empty())
                return Refuse("--report needs a folder");
            c.reportDir = value;
        } else if (TakeOptionValue(args, i, "--param", value, missing)) {
            if (missing || !ParseNumber<int>(value, c.param, 0, 65535))
                return Refuse("--param needs a number from 0 to 65535");
        } else if (TakeOptionValue(args, i, "--step", value, missing)) {
            // Parsed into a local so macStep stays empty unless a valid --step was given.
            int32_t step = 0;
            if (missing || !ParseNumber<int32_t>(value, step, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()))
                return Refuse("--step needs a whole number");
            c.macStep = step;
        } else if (arg == "--csv") {
            c.csv = true;
        } else if (arg == "--from-ini") {
            c.fromIni = true;
        } else if (TakeOptionValue(args, i, "--store", value, missing)) {
            if (missing || value.empty())
                return Refuse("--store needs a postgresql:// URL");
            c.store = value;
        } else if (TakeOptionValue(args, i, "--unit", value, missing)) {
            if (missing || value.empty())
                return Refuse("--unit needs the unit's label");
            c.unit = value;
        } else if (TakeOptionValue(args, i, "--stream-port", value, missing)) {
            // The range 1 to 65535 refuses port 0.
            if (missing || !ParseNumber<uint16_t>(value, c.streamPort, 1, 65535))
                return Refuse("--stream-port needs a port number");
        } else if (TakeOptionValue(args, i, "--control-port", value, missing)) {
            if (missing || !ParseNumber<uint16_t>(value, c.controlPort, 1, 65535))
                return Refuse("--control-port needs a port number");
        } else if (Lists(verb->flags, arg)) {
            c.verbSteps.emplace_back(arg, std::string());
        } else if (std::string why; TakeVerbValue(*verb, args, i, c, why)) {
            if (!why.empty())
                return Refuse(why);
        } else {
            // Reached when Takes accepted the name but no branch above consumed it.
            return Refuse("unknown option: " + arg);
        }
    }

    // A verb of its own takes no addresses; what it is given is its arguments.
    if (verb->runAlone) {
        // No address is required here and the implied hook is never called.
        c.arguments = positionals;
        if (std::string why = verb->check(c); !why.empty())
            return Refuse(why);
        return c;
    }

    // Addresses first, then what the verb takes.
    size_t at = 0;
    // An argument with no ':' and exactly three dots is an address: "1:84" has a colon and
    // "10.0.0" has two dots, so either ends the addresses. A three-dot text that is not a valid
    // address, such as "10.0.0.x", is refused rather than passed on as an argument.
    while (at < positionals.size() && positionals[at].find(':') == std::string::npos &&
           std::count(positionals[at].begin(), positionals[at].end(), '.') == 3) {
        if (!IsCameraAddress(positionals[at]))
            return Refuse("not a camera address: " + positionals[at]);
        c.addresses.push_back(positionals[at++]);
    }
    // Everything from the first non-address positional on, addresses included if any follow it,
    // belongs to the verb.
    c.arguments.assign(positionals.begin() + static_cast<std::ptrdiff_t>(at), positionals.end());
    if (c.addresses.empty())
        return Refuse(c.verb + " needs at least one camera address");
    if (std::string why = verb->check(c); !why.empty())
        return Refuse(why);
    // Runs after the check and may change the options: dpc --run turns on wait and sets 900 s
    // unless --timeout was given.
    if (verb->implied)
        verb->implied(c, c.timeoutGiven);
    return c;
}

std::string CliUsage()
{
    std::string text =
        "Usage: lumivane-cli VERB ADDRESS... [ARGUMENTS] [OPTIONS]\n"
        "       lumivane-cli discover [--wait SECONDS] [--json]\n"
        "Drives DM355/DM365 network cameras from the command line, several at once (one\n"
        "connection each, in parallel).\n"
        "\n"
        "Verbs:\n";
    for (const VerbSpec& verb : Verbs()) {
        std::string line = "  " + std::string(verb.usage);
        // A long usage puts its summary under it, in the summaries' column.
        if (line.size() + 2 > 40)
            line += "\n";
        line.resize(line.back() == '\n' ? line.size() + 40 : 40, ' ');
        text += line + std::string(verb.summary) + "\n";
    }
    text +=
        "\n"
        "Options (anywhere after the verb):\n"
        "  --json                 one JSON object per camera on standard output\n"
        "  --timeout SECONDS      give each camera this long (default: the verb's, below)\n"
        "  --wait                 keep trying a camera that refuses or drops, until the time-out\n"
        "  --wait SECONDS         discover: listen this long for answers (default 3)\n"
        "  --param N              send: the header's param field (default 0)\n"
        "  --next                 set-ip: the address after the camera's own (99 -> 101, 199 -> 201)\n"
        "  --step N               set-mac: what the counter goes up by (default: ipcamera.ini's MACSTEP)\n"
        "  --run                  dpc: drive the procedure to its end (waits through the camera's\n"
        "                         restarts; default time-out 900 seconds)\n"
        "  --report DIR           autosetup: each camera's record (JSON) and its pictures (PNG)\n"
        "  --unit TEXT            the unit's label (a scanned serial number) in the station record\n"
        "  --store URL            set-mac, autosetup, log, store: the line's shared store\n"
        "                         (postgresql://USER@HOST:PORT/DATABASE; default ipcamera.ini's STORE)\n"
        "  --for SECONDS          record: how long, from the camera's next key frame; ptz move: how long\n"
        "\n"
        "image options, one per image-panel control, sent in the order given; the IR-cut ones\n"
        "are refused for a camera without an IR-cut filter, --resolution for one not 1280 or\n"
        "960 wide (then nothing is sent):\n"
        "  --standard P|N         video standard (1:34)\n"
        "  --light-mode natural|unnatural   light mode (1:88 0 or 1)\n"
        "  --ir-cut-mode hw-sw|hw IR-cut switch by hardware and software, or by hardware (1:82 1 or 0)\n"
        "  --resolution 1280x720|960x720    Set up resolution (1:51 2 or 4)\n"
        "  --frame-rate full|1/2|1/3|1/4    drop frame rate (1:46 1 to 4)\n"
        "  --ir-cut 0|1           IR 0 or IR 1 (1:84)\n"
        "  --light on|off         Light on or Light off (1:83 0 or 1)\n"
        "  --light-sets 1..4      open 1 to 4 sets of lights (1:150)\n"
        "  --ir-led-test, --ir-iris, --ir-daytime   IR led testing mode (1:57), IR Iris (1:120),\n"
        "                         IR daytime (1:85)\n"
        "\n"
        "  --stream-port PORT     the cameras' stream port (default 9001)\n"
        "  --control-port PORT    the cameras' control port (default 9000)\n"
        "  --verbose              the client's trace lines on standard error\n"
        "  --help, --version\n"
        "Each verb takes only its own options; another is a usage error.\n"
        "\n"
        "Default time-out of each camera, from start to report: long enough for the\n"
        "connections and every reply the verb may wait for (10 s each; the lens 30 s):\n";
    for (const VerbSpec& verb : Verbs()) {
        // Verbs without cameras have no per-camera time-out, so they are left out of the table.
        if (verb.runAlone)
            continue;
        std::string line = "  " + std::string(verb.name);
        // Names are padded to 25 characters so the seconds line up in one column.
        line.resize(25, ' ');
        text += line + SecondsText(verb.defaultTimeoutMs) + " s" + std::string(TimeoutNote(verb.name)) + "\n";
    }
    text +=
        "\n"
        "Exit status: 0 every camera succeeded, 1 a camera failed, 2 a usage error;\n"
        "discover: 0 when it searched, 1 when it could not (capture permission, libpcap).\n";
    return text;
}

}  // namespace lv::cli
