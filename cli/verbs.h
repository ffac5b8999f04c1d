#pragma once
// The verbs of lumivane-cli: what each needs of its camera before it can work, how it checks
// its arguments, and its work, which runs as a job once the camera is that far.

#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "cli/camera_task.h"
#include "cli/verb_budget.h"
#include "ops/camera_operations.h"
#include "ops/mac_counter.h"

namespace lv::cli {

enum class Needs {
    kStream,            // the stream handshake (identity, pictures)
    kControl,           // the control connection
    kControlAndHead,    // the control connection, and for a pan/tilt camera its head version
};

struct VerbSpec {
    std::string_view name;
    std::string_view usage;
    std::string_view summary;
    Needs needs;
    // A usage error for the verb's arguments (CliOptions::arguments), or an empty text. It may
    // take a dotted address the parser took for a camera's as an argument of its own (set-ip's
    // NEW).
    std::function<std::string(CliOptions&)> check;
    // The work, on the camera's job thread: fills CameraWork::fields and returns an empty text,
    // or returns why the camera failed.
    std::function<std::string(CameraWork&)> run;
    // The options this verb takes beyond those of every verb (--json, --verbose, --help) and,
    // for a verb with cameras, those of the connection (--timeout, --wait, --stream-port,
    // --control-port). Any other option is refused, naming the verb. The tool's own (--param,
    // --next, --step, --run, --report, discover's --wait SECONDS) are read into CliOptions' fields;
    // the rest take a value that lands in CliOptions::verbValues ("--group").
    std::span<const std::string_view> options = {};
    // Optional: what the verb's arguments imply for the options not given (a longer default
    // time-out, waiting through the camera's restarts). `timeoutGiven`: --timeout was.
    std::function<void(CliOptions&, bool timeoutGiven)> implied = {};
    // The steps of its work are lines of the report, printed on standard output as they happen
    // (the dead-pixel procedure's rows); otherwise its progress shows as bars on standard error.
    bool printsSteps = false;
    // What each camera gets unless --timeout says otherwise: the longest its waits may take
    // (verb_budget.h), so a camera that never answers fails with the verb's own reason.
    int defaultTimeoutMs = budget::kPlainMs;
    // Set for a verb that takes no camera addresses and runs once on its own (discover): all of
    // its work, on the main thread, returning the exit status; `needs` and `run` are unused.
    std::function<int(const CliOptions&, std::FILE* out, std::FILE* err)> runAlone = nullptr;
    // The verb's own options that take no value ("--ir-iris"); each given lands in
    // CliOptions::verbSteps, in its place among the verb's other options.
    std::span<const std::string_view> flags = {};
    // The camera's session hands its compressed video frames to a recorder of the verb's work
    // (CameraWork::recorder), as the window's video area records them.
    bool records = false;
};

// Every verb, in the order --help lists them. A verb of a group is named by two words
// ("ptz presets").
std::span<const VerbSpec> Verbs();
const VerbSpec* FindVerb(std::string_view name);
// The second words of the verbs whose first word is `group`, separated by commas; empty when
// `group` names no group.
std::string VerbsOfGroup(std::string_view group);

// The verbs of each area. info, send, reboot, snapshot:
std::span<const VerbSpec> CameraVerbs();
// ptz presets, add-preset, delete-preset, cruise, move, lens, head-version:
std::span<const VerbSpec> PtzVerbs();
// ptz exposure, ir-led, aperture, focus, specific-lens, setup-preset: the PTZ panel's buttons.
std::span<const VerbSpec> PtzButtonVerbs();
// image, and the network panel's test buttons light-leak, awb, invert:
std::span<const VerbSpec> ImageVerbs();
// record:
std::span<const VerbSpec> RecordVerbs();
// upgrade, upgrade-head:
std::span<const VerbSpec> FirmwareVerbs();
// set-ip, set-mac:
std::span<const VerbSpec> AddressVerbs();

// The run's MAC counter (ipcamera.ini's), shared by every camera of set-mac and autosetup: each
// takes its address in turn, continuing from the file at the first and from the run's position
// after a send that failed, as the window does. Its lock on the file keeps other programs apart.
MacCounter& RunMacCounter();

// Why an operation's message did not go out, as an error line says it.
std::string SendFailure(ops::OpResult result);
// The check of a verb that takes nothing after the addresses.
std::string NoArguments(const CliOptions& options);
// A verb that presses one button: the failure of `result`, or the command it sent in "command".
std::string Pressed(CameraWork& work, ops::OpResult result, CameraCommand command);
// dpc:
std::span<const VerbSpec> DpcVerbs();
// autosetup, the factory auto-setup:
std::span<const VerbSpec> AutoSetupVerbs();
// discover:
std::span<const VerbSpec> DiscoveryVerbs();
// log: the station record:
std::span<const VerbSpec> LogVerbs();
// store init, store pending: the line's shared store:
std::span<const VerbSpec> StoreVerbs();

// The file a camera's output goes to: FILE with "{ip}" replaced by the address.
std::string FileForCamera(const std::string& pattern, const std::string& address);

}  // namespace lv::cli
