/*
 * Defines the camera area's four verbs (info, send, reboot, snapshot) as a table of VerbSpec
 * entries. Each entry pairs an argument check with work that fills CameraWork::fields or returns
 * why the camera failed. Verbs() joins every area's table once into one static list, which
 * FindVerb and VerbsOfGroup search by name. Send parses its arguments twice, in CheckSend and
 * again in its work, so the work relies on the check having accepted them. FileForCamera turns one
 * FILE pattern into a name for each camera.
 */
#include "cli/verbs.h"

#include <charconv>
#include <limits>
#include <vector>

#include "control/protocol.h"
#include "ops/camera_commands.h"
#include "ops/operator_texts.h"
#include "video/png_file.h"

namespace lv::cli {

std::string NoArguments(const CliOptions& options)
{
    // An empty text means the arguments are fine. Any argument at all gives the usage error, which
    // names the verb.
    return options.arguments.empty() ? std::string() : options.verb + " takes no arguments after the addresses";
}

namespace {

// --- info ----------------------------------------------------------------------------------

std::string Info(CameraWork& work)
{
    const IdentityEvent& id = *work.facts.identity;
    Json& f = work.fields;
    f["version"] = id.identity.version;
    f["description"] = id.identity.description;
    f["width"] = id.width;
    f["height"] = id.height;
    f["codec"] = id.h264 ? "H.264" : "MPEG-4";
    f["ir_cut"] = id.identity.caps.irCut;
    f["ir_led"] = id.identity.caps.irLed;
    f["ptz"] = id.identity.caps.ptz;
    // head_version is written only for a pan/tilt camera. When no head version was gathered, the
    // field is an empty text rather than absent.
    if (id.identity.caps.ptz)
        f["head_version"] = work.facts.headVersion.value_or("");
    return {};
}

// --- send ----------------------------------------------------------------------------------

struct Command {
    uint16_t msgClass = 0;
    uint16_t code = 0;
    // Tells whether a VALUE argument was given; value stays 0 when it was not.
    bool hasValue = false;
    int32_t value = 0;
};

template <class T>
bool Number(std::string_view text, T& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only text that is wholly a number of T's type is accepted. "12x" fails because end stops
    // short, "70000" fails for uint16_t as out of range, and an empty text fails outright.
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// "CLASS:CODE [VALUE]": class 0 the head, 1 the camera, 2 the network.
bool ParseCommand(const std::vector<std::string>& args, Command& command)
{
    if (args.empty() || args.size() > 2)
        return false;
    const std::string& cc = args[0];
    const size_t colon = cc.find(':');
    if (colon == std::string::npos)
        return false;
    // An empty part before the colon fails Number, as does a negative or oversized class.
    if (!Number(std::string_view(cc).substr(0, colon), command.msgClass) || command.msgClass > kClassNetwork)
        return false;
    if (!Number(std::string_view(cc).substr(colon + 1), command.code))
        return false;
    command.hasValue = args.size() == 2;
    // For example, "1:84 1" gives class 1, code 84, hasValue true and value 1, while "1:42" alone
    // leaves hasValue false.
    return !command.hasValue || Number(std::string_view(args[1]), command.value);
}

std::string CheckSend(const CliOptions& options)
{
    Command command;
    if (!ParseCommand(options.arguments, command))
        return "send needs CLASS:CODE (class 0, 1 or 2, code 0 to 65535) and at most one 32-bit VALUE";
    return {};
}

std::string Send(CameraWork& work)
{
    Command command;
    // The result is ignored; this relies on CheckSend having accepted the same arguments.
    ParseCommand(work.options.arguments, command);
    // --param is cut to 16 bits.
    const auto param = static_cast<uint16_t>(work.options.param);
    ControlMessage message = command.hasValue ? BuildValue(command.msgClass, command.code, command.value)
                                              : BuildBare(command.msgClass, command.code, param);
    // BuildValue takes no param, so a nonzero --param is written over the two bytes at offset 4
    // once the message is built. A param of 0 leaves those bytes as BuildValue set them.
    if (command.hasValue && param != 0)
        PutU16(message.bytes.data() + 4, param);
    if (const ops::OpResult sent = ops::SendRaw(&work.session, message); sent != ops::OpResult::kSent)
        return SendFailure(sent);
    // Fields are filled only after the message went out, so a failed send reports nothing but its
    // reason.
    work.fields["command"] = CommandText({command.msgClass, command.code});
    if (command.hasValue)
        work.fields["value"] = command.value;
    if (param != 0)
        work.fields["param"] = param;
    return {};
}

// --- reboot --------------------------------------------------------------------------------

std::string Reboot(CameraWork& work) { return Pressed(work, ops::Reboot(&work.session), cmd::kReboot); }

// --- snapshot ------------------------------------------------------------------------------

constexpr int kSnapshotPollMs = 20;

std::string CheckSnapshot(const CliOptions& options)
{
    if (options.arguments.size() != 1)
        return "snapshot needs one FILE after the addresses";
    // With several cameras, {ip} gives each camera its own file instead of all of them writing one
    // name.
    if (options.addresses.size() > 1 && options.arguments[0].find("{ip}") == std::string::npos)
        return "with several cameras the snapshot FILE must contain {ip}";
    return {};
}

std::string Snapshot(CameraWork& work)
{
    // The wait gives up early once the job is asked to stop.
    const KeepGoing going = [&work] { return !work.job.stopRequested(); };
    if (!work.session.WaitForSnapshot(0, kSnapshotPollMs, going, work.msLeft))
        return "no decoded picture arrived";
    const std::shared_ptr<CIPCameraStream> stream = work.session.stream();
    if (!stream)
        return "the stream ended";
    const int width = stream->m_nWidth;
    const int height = stream->m_nHeight;
    // The camera's file name comes from the session's endpoint address.
    const std::string file = FileForCamera(work.options.arguments[0], work.session.endpoint().ip);
    if (std::string why = WritePngFromYuyv(file, stream->Snapshot(), width, height); !why.empty())
        return why;
    work.fields["file"] = file;
    work.fields["width"] = width;
    work.fields["height"] = height;
    return {};
}

// The only option beyond the common ones that send accepts.
constexpr std::string_view kSendOptions[] = {"--param"};

// The order here is these verbs' order within Verbs(). Only info sets its own time-out. The other
// entries are positional: name, usage, summary, needs, check, run and, for send, its options.
const VerbSpec kCameraVerbs[] = {
    {.name = "info",
     .usage = "info ADDRESS...",
     .summary = "the camera's identity, picture, codec, capabilities and head version",
     .needs = Needs::kControlAndHead,
     .check = NoArguments,
     .run = Info,
     .defaultTimeoutMs = budget::kHeadVersionMs},
    {"send", "send ADDRESS... CLASS:CODE [VALUE]", "one control command, e.g. 1:84 1 (IR-cut filter in)",
     Needs::kControl, CheckSend, Send, kSendOptions},
    {"reboot", "reboot ADDRESS...", "restarts the camera (1:42)", Needs::kControl, NoArguments, Reboot},
    {"snapshot", "snapshot ADDRESS... FILE.png", "saves the next decoded picture; {ip} in FILE names the camera",
     Needs::kStream, CheckSnapshot, Snapshot},
};

}  // namespace

std::span<const VerbSpec> CameraVerbs() { return kCameraVerbs; }

std::string SendFailure(ops::OpResult result)
{
    return std::string(OperationFailureText(result));
}

std::string Pressed(CameraWork& work, ops::OpResult result, CameraCommand command)
{
    // Any result but kSent is reported as the failure, and fields stay untouched.
    if (result != ops::OpResult::kSent)
        return SendFailure(result);
    work.fields["command"] = CommandText(command);
    return {};
}

std::span<const VerbSpec> Verbs()
{
    // Each area of the tool keeps its verbs in a file of its own.
    static const std::vector<VerbSpec> all = [] {
        std::vector<VerbSpec> verbs;
        // The areas are appended in this order, once, on the first call; later calls return the
        // same list.
        for (std::span<const VerbSpec> area : {CameraVerbs(), ImageVerbs(), RecordVerbs(), DiscoveryVerbs(),
                                                FirmwareVerbs(), AddressVerbs(), DpcVerbs(), AutoSetupVerbs(),
                                                PtzVerbs(), PtzButtonVerbs(), LogVerbs(), StoreVerbs()})
            verbs.insert(verbs.end(), area.begin(), area.end());
        return verbs;
    }();
    return all;
}

const VerbSpec* FindVerb(std::string_view name)
{
    // A linear search in which the first match wins, so a later verb with the same name is never
    // found. An unknown name gives nullptr.
    for (const VerbSpec& verb : Verbs())
        if (verb.name == name)
            return &verb;
    return nullptr;
}

std::string VerbsOfGroup(std::string_view group)
{
    std::string names;
    for (const VerbSpec& verb : Verbs()) {
        const std::string_view name = verb.name;
        // For group "ptz", "ptz presets" adds "presets", while "ptz" alone and "ptzx a" do not
        // match. The result is like "presets, add-preset".
        if (name.size() > group.size() && name.substr(0, group.size()) == group && name[group.size()] == ' ')
            names += (names.empty() ? "" : ", ") + std::string(name.substr(group.size() + 1));
    }
    return names;
}

std::string FileForCamera(const std::string& pattern, const std::string& address)
{
    std::string file = pattern;
    for (size_t at = file.find("{ip}"); at != std::string::npos; at = file.find("{ip}", at + address.size()))
        file.replace(at, 4, address);
    return file;
}

}  // namespace lv::cli
