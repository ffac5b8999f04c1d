// lumivane-cli autosetup: the window's "Auto  Setup" on each camera given, in parallel: the
// next MAC address from the counter of ipcamera.ini, the IR-cut filter and light tests on the
// live picture, the IR-cut switching mode; the steps as the [AUTOSET] flags of ipcamera.ini
// choose them. A camera fails when a test failed or it did not take its MAC address.

#include "cli/autosetup_report.h"
#include "cli/mac_assigners.h"
#include "cli/station_options.h"
#include "cli/verbs.h"
#include "control/camera_control.h"
#include "ops/camera_operations.h"
#include "ops/mac_counter.h"
#include "ops/session_setup_camera.h"
#include "ops/settings.h"

namespace lv::cli {

namespace {

// The sequence waits about 11 s for its pictures; connecting takes a few more.
constexpr int kAutoSetupTimeoutMs = 60000;

std::string CheckAutoSetup(const CliOptions& options)
{
    return options.arguments.empty() ? std::string() : "autosetup takes no arguments after the addresses";
}

AutoSetupFlags FlagsOf(const Settings& settings)
{
    return {settings.g_auto_mac_flag != 0, settings.g_auto_ir_flag != 0, settings.g_auto_light_on_flag != 0,
            settings.g_auto_ir_switch_mod_flag != 0};
}

// An unreadable ipcamera.ini holds a counter and flags nobody knows: the run stops before the
// camera is sent anything.
std::string Unreadable(const std::string& error)
{
    return SettingsUnreadableText(error) + ": the MAC counter and the [AUTOSET] flags are unknown; nothing was sent";
}

// The next MAC address for the camera; its text when the camera took it and ipcamera.ini
// remembers it. `unreadable` says why when the file could not be read.
std::optional<std::string> TakeMac(CameraSession& session, std::string& unreadable)
{
    const MacAssignment assigned =
        RunMacCounter().Assign(MacStep::Stored(), [&session](const std::array<uint8_t, 6>& mac) {
            return ops::SetMac(&session, mac) == ops::OpResult::kSent;
        });
    unreadable = assigned.unreadable;
    // A camera that took an address the file does not remember would see it handed out again.
    if (!assigned.ok())
        return std::nullopt;
    return MacTextFromMac(assigned.counter);
}

// The same from the line's shared store (--store, STORE=): `refused` says why when the store
// could not be used, and then nothing was sent.
std::optional<std::string> TakeStoreMac(CameraWork& work, std::string& refused)
{
    const std::unique_ptr<store::MacAssigner> assigner = OpenMacAssigner(work.options, refused);
    if (!assigner)
        return std::nullopt;
    const store::MacGrant grant = assigner->Assign(work.session.endpoint().ip, [&work](int32_t counter) {
        return ops::SetMac(&work.session, MacFromCounter(counter)) == ops::OpResult::kSent;
    });
    refused = grant.refused;
    if (!grant.sent || !grant.unsaved.empty())
        return std::nullopt;
    return MacTextFromMac(grant.counter);
}

std::string FailureText(const AutoSetupResult& result)
{
    std::string text = "set up failed:";
    const char* separator = " ";
    for (const std::string* line : {&result.macLine, &result.irLine, &result.lightLine, &result.switchLine}) {
        if (line->empty())
            continue;
        text += separator + *line;
        separator = "; ";
    }
    return text;
}

std::string AutoSetupCamera(CameraWork& work)
{
    AutoSetupRun run;
    run.address = work.session.endpoint().ip;
    run.identity = work.facts.identity;
    run.started = std::chrono::system_clock::now();
    const SettingsRead settings = ReadSettings();
    if (settings.unreadable)
        return Unreadable(settings.error);
    run.flags = FlagsOf(settings.values);

    AutoSetupResult result;
    if (run.flags.mac) {
        std::string unreadable, refused;
        run.mac = StoreUrlFor(work.options).empty() ? TakeMac(work.session, unreadable) : TakeStoreMac(work, refused);
        if (!unreadable.empty())
            return Unreadable(unreadable);
        if (!refused.empty())
            return refused + "; nothing was sent";
        result.macLine = run.mac ? setuptext::kMacSucceed : setuptext::kMacFailed;
    }
    AutoSetupOptions options;
    options.keepPictures = !work.options.reportDir.empty();
    options.keepGoing = [&work] { return !work.job.stopRequested(); };
    SessionSetupCamera camera(work.session.shared_from_this(), options.keepGoing);
    RunAutoSetupSequence(camera, run.flags, options, result);
    if (result.stopped)
        return "stopped before the set-up was done";
    // Without a message box, a MAC address that did not go out must fail the camera here.
    run.passed = !result.error && !(run.flags.mac && !run.mac);

    Json& f = work.fields;
    f["caption"] = result.Caption();
    f["lines"] = {result.macLine, result.irLine, result.lightLine, result.switchLine};
    if (run.mac)
        f["mac"] = *run.mac;
    for (const MeasuredPicture& p : result.pictures)
        f[p.name] = p.value;
    f["ms"] = result.totalMs;
    if (!work.options.reportDir.empty()) {
        std::string why;
        const std::optional<std::string> path = WriteAutoSetupReport(work.options.reportDir, run, result, why);
        if (!path)
            return why;
        f["report"] = *path;
    }
    return run.passed ? std::string() : FailureText(result);
}

constexpr std::string_view kAutoSetupOptions[] = {"--report"};

const VerbSpec kAutoSetupVerbs[] = {
    {"autosetup", "autosetup ADDRESS... [--report DIR]",
     "MAC address, IR-cut filter and light tests, IR-cut mode, as the [AUTOSET] flags choose", Needs::kControl,
     CheckAutoSetup, AutoSetupCamera, kAutoSetupOptions, {}, false, kAutoSetupTimeoutMs},
};

}  // namespace

std::span<const VerbSpec> AutoSetupVerbs() { return kAutoSetupVerbs; }

}  // namespace lv::cli
