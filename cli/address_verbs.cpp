// lumivane-cli's address verbs: set-ip (a new IPv4 address, or the next one) and set-mac (the
// next MAC address of the counter in ipcamera.ini, shared with the window and other runs).
#include "cli/mac_assigners.h"
#include "cli/station_options.h"
#include "cli/verbs.h"
#include "ops/address_rules.h"
#include "ops/mac_counter.h"
#include "ops/settings.h"

namespace lv::cli {

namespace {

// Appended to refusals that come before the camera is contacted, so the report makes clear the
// camera is unchanged.
constexpr const char* kNothingSent = "; nothing was sent";

// set-ip ADDRESS NEW | set-ip --next ADDRESS. The parser takes NEW, a dotted address, for a
// camera's; it is the verb's own.
std::string CheckSetIp(CliOptions& options)
{
    const char* usage = "set-ip needs one camera ADDRESS and its NEW address, or --next and one ADDRESS";
    // With --next the new address is worked out from the camera's own, so exactly one ADDRESS and
    // no arguments are accepted.
    if (options.nextAddress)
        return options.addresses.size() == 1 && options.arguments.empty() ? std::string() : usage;
    // The parser takes NEW for a second camera, so two addresses with no arguments are reshaped:
    // "set-ip A B" leaves camera A in addresses and B in arguments.
    if (options.addresses.size() == 2 && options.arguments.empty()) {
        options.arguments.push_back(options.addresses.back());
        options.addresses.pop_back();
    }
    if (options.addresses.size() != 1 || options.arguments.size() != 1)
        return usage;
    // Validated here so that SetIp can dereference the parsed address without checking it.
    if (!IsCameraAddress(options.arguments[0]))
        return "not an address a camera can have: " + options.arguments[0];
    return {};
}

std::string SetIp(CameraWork& work)
{
    Ipv4 ip{};
    if (work.options.nextAddress) {
        // The next address comes from the camera's current endpoint address, not from any value
        // given on the command line.
        ip = NextCameraAddress(ParseIpField(work.session.endpoint().ip));
    } else {
        ip = *ParseIpv4(work.options.arguments[0]);   // checked by CheckSetIp
    }
    // On any result but kSent the verb stops here; no wait is made and no "ip" field is set.
    if (const ops::OpResult sent = ops::SetIp(&work.session, ip); sent != ops::OpResult::kSent)
        return SendFailure(sent);
    // Pauses the job for kNewAddressWaitMs after the send, before the new address is reported.
    work.job.sleepFor(kNewAddressWaitMs);
    work.fields["ip"] = FormatIpv4(ip);
    return {};
}

std::string CheckSetMac(const CliOptions& options)
{
    // --step is an option, not an argument, so any argument left after the addresses is refused.
    return options.arguments.empty() ? std::string() : "set-mac takes no arguments after the addresses but --step N";
}

std::string SetMac(CameraWork& work)
{
    std::string refused;
    // A null assigner means no counter source could be used; `refused` holds why, and the camera
    // was not contacted.
    const std::unique_ptr<store::MacAssigner> assigner = OpenMacAssigner(work.options, refused);
    if (!assigner)
        return refused + kNothingSent;
    // Stays kNoConnection if the assigner never calls back, so SendFailure then reports no
    // connection.
    ops::OpResult status = ops::OpResult::kNoConnection;
    // The callback sends the MAC built from the granted counter and tells the assigner whether the
    // camera took it; the assigner decides what is recorded.
    const store::MacGrant assigned = assigner->Assign(work.session.endpoint().ip, [&](int32_t counter) {
        status = ops::SetMac(&work.session, MacFromCounter(counter));
        return status == ops::OpResult::kSent;
    });
    if (!assigned.refused.empty())
        return assigned.refused + kNothingSent;
    if (!assigned.sent)
        return SendFailure(status) + (StoreUrlFor(work.options).empty()
                                          ? "; the counter in ipcamera.ini is unchanged"
                                          : "; the store keeps the address as unsent, never to be handed out again");
    work.fields["mac"] = MacTextFromMac(assigned.counter);
    work.fields["counter"] = assigned.counter;
    // The camera's new MAC and counter stay in the fields, yet the camera fails because the grant
    // could not be saved.
    if (!assigned.unsaved.empty())
        return "the camera took " + MacTextFromMac(assigned.counter) + " but " + assigned.unsaved;
    return {};
}

constexpr std::string_view kSetIpOptions[] = {"--next"};
constexpr std::string_view kSetMacOptions[] = {"--step"};

// set-ip keeps the default time-out; set-mac gets budget::kMacCounterMs.
const VerbSpec kAddressVerbs[] = {
    {"set-ip", "set-ip ADDRESS NEW | --next ADDRESS", "gives the camera a new IP address (2:0), or the next one",
     Needs::kControl, CheckSetIp, SetIp, kSetIpOptions},
    {.name = "set-mac",
     .usage = "set-mac ADDRESS... [--step N] [--store URL]",
     .summary = "gives each camera the next MAC address of ipcamera.ini's counter (2:5)",
     .needs = Needs::kControl,
     .check = CheckSetMac,
     .run = SetMac,
     .options = kSetMacOptions,
     .defaultTimeoutMs = budget::kMacCounterMs},
};

}  // namespace

std::span<const VerbSpec> AddressVerbs() { return kAddressVerbs; }

MacCounter& RunMacCounter()
{
    // A function-local static, made on the first call; every later call in the process gets the
    // same counter.
    static const std::unique_ptr<MacCounter> counter = MakeMacCounter();
    return *counter;
}

}  // namespace lv::cli
