// The "ptz" verbs: a dome camera's preset points and cruise groups, its head's movements, the
// lens correction and the head version.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "cli/verbs.h"
#include "control/cruise_list.h"
#include "control/head_commands.h"
#include "control/replies.h"
#include "ops/camera_commands.h"
#include "ops/camera_operations.h"

namespace lv::cli {

namespace {

// Time kept back from the time-out after --for, so the stop command can still be sent. With --for
// 5 the move needs 6000 ms left.
constexpr int kStopMarginMs = 1000;   // left of the time-out to send a movement's stop

// --- Arguments ---------------------------------------------------------------------------------

struct PtzArgs {
    int group = 0;      // 0-based
    int id = 0;         // 1-based
    int interval = 0;   // seconds
    std::string name;
    // Milliseconds, parsed from --for by ParseSeconds; it stays 0 when --for is absent.
    int forMs = 0;
};

// Returns a pointer into the options' value map, or null when the option was not given. It stays
// valid only while `options` lives unchanged.
const std::string* ValueOf(const CliOptions& options, const char* name)
{
    const auto it = options.verbValues.find(name);
    return it == options.verbValues.end() ? nullptr : &it->second;
}

// Reads the options a verb takes into `args`; returns the first mistake. The numbers are checked
// against what the head's messages can carry, so nothing is ever cut to another preset.
std::string ReadArgs(const CliOptions& options, PtzArgs& args)
{
    if (const std::string* group = ValueOf(options, "--group")) {
        if (!ParseInt(*group, args.group, 1, kCruiseGroups))
            return "--group needs a cruise group from 1 to 4";
        // Users count groups from 1 and the head from 0, so --group 3 is stored as 2. PutPresets
        // and GroupText add the 1 back.
        --args.group;
    }
    if (const std::string* id = ValueOf(options, "--id"); id && !ParseInt(*id, args.id, 1, kMaxPresetId))
        return "--id needs a preset point ID from 1 to 128";
    if (const std::string* interval = ValueOf(options, "--interval");
        interval && !ParseInt(*interval, args.interval, 0, kMaxCruiseInterval))
        return "--interval needs a number of seconds from 0 to 255";
    if (const std::string* name = ValueOf(options, "--name")) {
        // size() counts bytes, so a name with multi-byte UTF-8 characters reaches the limit with
        // fewer characters. One byte of the name field is kept back.
        if (name->size() > kPresetNameSize - 1)
            return "--name takes at most 25 bytes";
        args.name = *name;
    }
    if (const std::string* duration = ValueOf(options, "--for")) {
        if (!ParseSeconds(*duration, args.forMs))
            return "--for needs a number of seconds";
        // The limit applies only with an explicit --timeout. Without one, ImpliedByMove stretches
        // the default instead.
        if (options.timeoutGiven && args.forMs >= options.timeoutMs)
            return "--for must be shorter than --timeout";
    }
    return {};
}

// Drops ReadArgs' error text. Run functions use this only to fetch values; mistakes are reported
// by the check functions through CheckWith.
PtzArgs ArgsOf(const CliOptions& options)
{
    PtzArgs args;
    ReadArgs(options, args);
    return args;
}

// A check: the options' values, the ones this verb cannot do without, and its arguments.
std::string CheckWith(const CliOptions& options, std::initializer_list<const char*> required, size_t arguments,
                      std::string_view argumentsText = {})
{
    // Parses into a scratch PtzArgs only to validate the option values; the parsed values are
    // thrown away.
    PtzArgs args;
    if (std::string why = ReadArgs(options, args); !why.empty())
        return why;
    for (const char* name : required)
        if (!ValueOf(options, name))
            return options.verb + " needs " + name;
    // The positional count must match exactly. ptz cruise wants 1 ("on" or "off"), and the
    // no-argument verbs want 0.
    if (options.arguments.size() != arguments)
        return arguments == 0 ? options.verb + " takes no arguments after the addresses"
                              : options.verb + " needs " + std::string(argumentsText) + " after the addresses";
    return {};
}

// --- Work ------------------------------------------------------------------------------------

std::string NeedsHead(const CameraWork& work)
{
    // Uses the ptz capability from the identity read at connect. An empty string means the head is
    // present.
    return work.facts.identity->identity.caps.ptz ? std::string() : "the camera has no pan/tilt head";
}

// Reads the PTZ information record and lists one group of it.
std::string ReadGroup(CIPCameraControl& control, int group, std::vector<CruiseRow>& rows)
{
    // Each call fetches the record again from the camera. That is why ChangePreset's second call
    // sees the state after the change.
    const auto record = control.GetPTZInfo();
    if (!record)
        return std::string("PTZ information record: ") + QueryFailureText(record.failure());
    // Overwrites `rows`, so the caller's earlier listing is replaced, not merged.
    rows = CruiseRows(*record.value(), group);
    return {};
}

bool Lists(const std::vector<CruiseRow>& rows, int id)
{
    for (const CruiseRow& row : rows)
        if (row.id == id)
            return true;
    return false;
}

void PutPresets(Json& fields, int group, const std::vector<CruiseRow>& rows)
{
    Json list = Json::array();
    for (const CruiseRow& row : rows)
        list.push_back({{"id", row.id}, {"name", row.name}, {"interval", row.interval}});
    // Reports the group 1-based again, matching what the user typed.
    fields["group"] = group + 1;
    fields["count"] = rows.size();
    fields["presets"] = std::move(list);
}

// Runs `work` with the control connection of a camera that has a head.
template <class F>
std::string WithHead(CameraWork& work, F&& f)
{
    // The head check comes before the connection check, so a camera without a head is reported as
    // such even when the control connection is down.
    if (std::string why = NeedsHead(work); !why.empty())
        return why;
    const std::shared_ptr<CIPCameraControl> control = work.session.control();
    if (!control)
        return SendFailure(ops::OpResult::kNoConnection);
    return f(*control);
}

std::string Presets(CameraWork& work)
{
    const PtzArgs args = ArgsOf(work.options);
    // `args` is captured by reference; it lives in this frame for the whole call.
    return WithHead(work, [&](CIPCameraControl& control) {
        std::vector<CruiseRow> rows;
        if (std::string why = ReadGroup(control, args.group, rows); !why.empty())
            return why;
        PutPresets(work.fields, args.group, rows);
        return std::string();
    });
}

std::string GroupText(int group) { return " group " + std::to_string(group + 1); }

// Reads the group, sends the change, and reads the group again to see that the camera took it.
// As the panel does, an ID the group lists is not added again, and only a listed one is deleted.
std::string ChangePreset(CameraWork& work, bool adding)
{
    const PtzArgs a = ArgsOf(work.options);
    return WithHead(work, [&](CIPCameraControl& control) {
        std::vector<CruiseRow> rows;
        if (std::string why = ReadGroup(control, a.group, rows); !why.empty())
            return why;
        const std::string preset = "preset point ID " + std::to_string(a.id);
        // This refuses in two cases: adding an ID that is already listed, or deleting one that is
        // not. For example, adding ID 5 to internal group 1 when row 5 exists returns "preset
        // point ID 5 already exists in group 2", and nothing is sent.
        if (Lists(rows, a.id) == adding)
            return adding ? preset + " already exists in" + GroupText(a.group) : "no " + preset + " in" + GroupText(a.group);
        const ops::OpResult sent = adding ? ops::AddPreset(&work.session, a.id, a.group, a.interval, a.name)
                                          : ops::DeletePreset(&work.session, a.id, a.group);
        if (sent != ops::OpResult::kSent)
            return SendFailure(sent);
        // The command is recorded only once the send succeeded, so a failed send leaves no
        // "command" field.
        work.fields["command"] = CommandText(adding ? cmd::kAddPreset : cmd::kDeletePreset);
        // Re-reads the group to confirm that the camera applied the change. The fields then show
        // the listing after the change.
        if (std::string why = ReadGroup(control, a.group, rows); !why.empty())
            return why;
        PutPresets(work.fields, a.group, rows);
        // After adding, the ID must be listed; after deleting, it must be absent. Either mismatch
        // is reported as a failure even though the send succeeded.
        if (Lists(rows, a.id) != adding)
            return adding ? "the camera does not list " + preset + " after adding it"
                          : "the camera still lists " + preset + " after deleting it";
        return std::string();
    });
}

std::string AddPresetWork(CameraWork& work) { return ChangePreset(work, true); }
std::string DeletePresetWork(CameraWork& work) { return ChangePreset(work, false); }

std::string CheckCruise(const CliOptions& options)
{
    if (std::string why = CheckWith(options, {"--group"}, 1, "on or off"); !why.empty())
        return why;
    // Safe to index, because CheckWith has already required exactly one argument.
    const std::string& state = options.arguments[0];
    return state == "on" || state == "off" ? std::string() : "ptz cruise needs on or off after the addresses";
}

std::string Cruise(CameraWork& work)
{
    const PtzArgs a = ArgsOf(work.options);
    const bool on = work.options.arguments[0] == "on";
    // The control connection is not used here. WithHead serves only for its head and connection
    // checks, and SetCruise goes through the session.
    return WithHead(work, [&](CIPCameraControl&) {
        if (const ops::OpResult sent = ops::SetCruise(&work.session, a.group, on); sent != ops::OpResult::kSent)
            return SendFailure(sent);
        work.fields["command"] = CommandText(on ? cmd::kStartCruise : cmd::kStopCruise);
        work.fields["group"] = a.group + 1;
        work.fields["cruise"] = on ? "on" : "off";
        return std::string();
    });
}

std::string MoveNames()
{
    std::string names;
    for (const HeadMovement& m : HeadMovements())
        names += (names.empty() ? "" : ", ") + std::string(m.name);
    return names;
}

std::string CheckMove(const CliOptions& options)
{
    const std::string needs = "a direction (" + MoveNames() + ")";
    if (std::string why = CheckWith(options, {"--for"}, 1, needs); !why.empty())
        return why;
    // After this check, Move can dereference FindHeadMovement's result without testing it.
    return FindHeadMovement(options.arguments[0]) ? std::string() : "ptz move needs " + needs + " after the addresses";
}

// Without --timeout the movement's own time is added to the default.
void ImpliedByMove(CliOptions& options, bool timeoutGiven)
{
    PtzArgs args;
    // Extends the default only when every option parses. With bad options the default stays as it
    // is and the check reports the mistake. For example, a default of T ms becomes T + 5000 with
    // --for 5.
    if (!timeoutGiven && ReadArgs(options, args).empty())
        options.timeoutMs += args.forMs;
}

std::string Move(CameraWork& work)
{
    const PtzArgs a = ArgsOf(work.options);
    const HeadMovement& movement = *FindHeadMovement(work.options.arguments[0]);
    return WithHead(work, [&](CIPCameraControl&) {
        // A head left moving turns until someone stops it: start only what can be stopped in time.
        if (a.forMs + kStopMarginMs > work.msLeft)
            return std::string("no time left of --timeout to move for as long as --for asks");
        if (const ops::OpResult s = ops::StartHeadMovement(&work.session, movement); s != ops::OpResult::kSent)
            return SendFailure(s);
        // sleepFor returns false when the job is interrupted. The stop below is sent either way.
        const bool waited = work.job.sleepFor(a.forMs);
        if (const ops::OpResult s = ops::StopHeadMovement(&work.session, movement); s != ops::OpResult::kSent)
            return "the head may still be moving: its stop " + SendFailure(s);
        work.fields["move"] = std::string(movement.name);
        work.fields["start"] = CommandText(movement.start);
        work.fields["stop"] = CommandText(movement.stop);
        // An interrupted wait still counts as a failure ("stopped early"), even though the head
        // was stopped.
        return waited ? std::string() : std::string("stopped early");
    });
}

std::string Lens(CameraWork& work)
{
    // Unlike the other head verbs, this one does not check for a pan/tilt head.
    const std::shared_ptr<CIPCameraControl> control = work.session.control();
    if (!control)
        return SendFailure(ops::OpResult::kNoConnection);
    const QueryResult<LensCorrection> lens = control->AdjustZoom();
    if (!lens)
        return std::string("lens correction: ") + QueryFailureText(lens.failure());
    // A short reply is refused before its value or state is used.
    if (!lens->complete)
        return "lens correction: reply shorter than 8 bytes";
    // value and state are stored before the state is judged, so an unknown state still shows up in
    // the fields.
    work.fields["value"] = lens->value;
    work.fields["state"] = lens->state;
    switch (lens->state) {
    case -1: work.fields["gasket"] = "thicker"; return {};
    case 1: work.fields["gasket"] = "thinner"; return {};
    case 0: work.fields["gasket"] = "corrected"; return {};
    // A state other than -1, 0 or 1 is a failure, with the raw number in the message.
    default: return "lens correction: the camera reported state " + std::to_string(lens->state);
    }
}

std::string HeadVersion(CameraWork& work)
{
    if (std::string why = NeedsHead(work); !why.empty())
        return why;
    // A missing head version is reported as an empty string, not as a failure.
    work.fields["head_version"] = work.facts.headVersion.value_or("");
    return {};
}

// Even with no arguments allowed, option values such as --group are still validated.
std::string NoArgumentsCheck(const CliOptions& options) { return CheckWith(options, {}, 0); }

// The options each verb accepts, referenced by the table below.
constexpr std::string_view kGroupOnly[] = {"--group"};
constexpr std::string_view kAddOptions[] = {"--group", "--id", "--name", "--interval"};
constexpr std::string_view kDeleteOptions[] = {"--group", "--id"};
constexpr std::string_view kMoveOptions[] = {"--for"};

// Aggregate-initialized in field order. ptz cruise and ptz move give no budget, so they keep the
// VerbSpec default for that field. ptz move supplies ImpliedByMove to lengthen its time-out
// instead.
const VerbSpec kPtzVerbs[] = {
    {"ptz presets", "ptz presets ADDRESS... [--group N]", "the preset points of cruise group N (1 to 4, default 1)",
     Needs::kControl, NoArgumentsCheck, Presets, kGroupOnly, {}, false, budget::WithQueries(budget::kReplyMs)},
    {"ptz add-preset", "ptz add-preset ADDRESS... --group N --id ID --name TEXT --interval SECONDS",
     "adds preset point ID (1 to 128) to cruise group N (0:19)", Needs::kControl,
     [](const CliOptions& o) { return CheckWith(o, {"--group", "--id", "--name", "--interval"}, 0); },
     AddPresetWork, kAddOptions, {}, false, budget::WithQueries(2 * budget::kReplyMs)},
    {"ptz delete-preset", "ptz delete-preset ADDRESS... --group N --id ID",
     "deletes preset point ID from cruise group N (0:20)", Needs::kControl,
     [](const CliOptions& o) { return CheckWith(o, {"--group", "--id"}, 0); }, DeletePresetWork, kDeleteOptions, {},
     false, budget::WithQueries(2 * budget::kReplyMs)},
    {"ptz cruise", "ptz cruise ADDRESS... on|off --group N", "automatic cruise of group N on (0:80) or off (0:81)",
     Needs::kControl, CheckCruise, Cruise, kGroupOnly},
    {"ptz move", "ptz move ADDRESS... DIRECTION --for SECONDS",
     "moves the head up, down, left, right, zoom-in, zoom-out, focus-near or focus-far, then stops it",
     Needs::kControl, CheckMove, Move, kMoveOptions, ImpliedByMove},
    {"ptz lens", "ptz lens ADDRESS...", "lens correction (0:100); the camera may measure for 30 s", Needs::kControl,
     NoArgumentsCheck, Lens, {}, {}, false, budget::WithQueries(budget::kLensMs)},
    {"ptz head-version", "ptz head-version ADDRESS...", "the pan/tilt head's firmware version",
     Needs::kControlAndHead, NoArgumentsCheck, HeadVersion, {}, {}, false, budget::kHeadVersionMs},
};

}  // namespace

// Exposes the static table without copying it.
std::span<const VerbSpec> PtzVerbs() { return kPtzVerbs; }

}  // namespace lv::cli
