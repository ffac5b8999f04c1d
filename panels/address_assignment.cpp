#include "panels/address_assignment.h"

#include <chrono>
#include <string>
#include <thread>

#include "app/context.h"
#include "app/current_session.h"
#include "app/operator_messages.h"
#include "app/station_changes.h"
#include "base/ini_file.h"
#include "base/job_runner.h"
#include "control/camera_control.h"
#include "ops/address_rules.h"
#include "ops/camera_operations.h"
#include "ops/mac_counter.h"
#include "ops/operator_texts.h"
#include "ops/settings.h"
#include "panels/network_panel.h"
#include "store/postgres/pg_mac_assigner.h"

namespace lv {

using namespace netctl;

namespace {

constexpr size_t kStepTextMax = 15;
constexpr char kMacNotChanged[] = "The MAC address was not changed: ";
constexpr char kNothingSent[] = ". Nothing was sent to the camera.";

}  // namespace

void ChangeIp(AppContext& context)
{
    const std::shared_ptr<CIPCameraControl> control = CurrentControl(context);
    if (!control || !control->m_bConnected) {
        ShowMessage(context, kNotConnectedMessage);
        return;
    }
    ControlSurface* view = context.g_netPanel.view;
    Ipv4 ip = ParseIpField(view ? view->text(kIpAddress) : context.g_netPanel.ipText);
    if (view && view->isChecked(kNextIp))
        ip = NextCameraAddress(ip);
    context.g_netPanel.ipText = FormatIpv4(ip);
    // Whether the camera took it is not known: it answers at the new address, if at all.
    ops::SetIp(CurrentSession(context).get(), ip);

    auto finish = [&context, sent = context.g_netPanel.ipText] {
        if (ControlSurface* shown = context.g_netPanel.view)
            shown->setText(kIpAddress, sent);
        DisconnectNetworkPanel(context);
    };
    StationSubject subject = CurrentStationSubject(context);
    if (!context.g_jobRunner) {
        RecordWindowChange(subject, "set-ip", true, {{"ip", context.g_netPanel.ipText}});
        std::this_thread::sleep_for(std::chrono::milliseconds(kNewAddressWaitMs));
        finish();
        return;
    }
    context.g_jobRunner->run<void>(
        [subject = std::move(subject), sent = context.g_netPanel.ipText](JobContext& job) {
            RecordWindowChange(subject, "set-ip", true, {{"ip", sent}});
            job.sleepFor(kNewAddressWaitMs);
        },
        finish);
}

std::string MacStepText(const AppContext& context)
{
    const ControlSurface* view = context.g_netPanel.view;
    std::string stepText = view ? view->text(kMacStep) : std::to_string(context.settings.g_macStep);
    if (stepText.size() > kStepTextMax)
        stepText.resize(kStepTextMax);
    return stepText;
}

namespace {

void RecordMacChange(const StationSubject& subject, const MacChange& change)
{
    store::Json details = {{"mac", MacTextFromMac(change.counter)}, {"counter", change.counter}};
    if (!change.sent)
        details["error"] = "the camera was not sent its address";
    RecordWindowChange(subject, "set-mac", change.ok, std::move(details));
}

// The line's shared store (STORE= in [NET]) holds the counter: the file's MAC is not this
// station's to advance, and a store that cannot be used sends nothing.
MacChange AssignStoreMac(const std::shared_ptr<CIPCameraControl>& control, const std::string& url, MacChange change,
                         const StationSubject& subject)
{
    std::string why;
    const std::unique_ptr<store::PgMacAssigner> assigner = store::PgMacAssigner::Open(url, change.step, why);
    store::MacGrant grant;
    if (assigner)
        grant = assigner->Assign(control ? control->ip() : std::string(), [&control](int32_t counter) {
            return control && control->SetMAC(MacFromCounter(counter)) == SendStatus::kSent;
        });
    if (!assigner || !grant.refused.empty()) {
        change.refused = true;
        change.message = std::string(kMacNotChanged) + (assigner ? grant.refused : why) + kNothingSent;
        return change;
    }
    change.counter = grant.counter;
    change.sent = grant.sent;
    change.ok = grant.sent && grant.unsaved.empty();
    if (!change.ok)
        change.message = setuptext::kMacFailed;
    RecordMacChange(subject, change);
    return change;
}

}  // namespace

MacChange AssignNextMac(const std::shared_ptr<CIPCameraControl>& control, const std::string& stepText,
                        int32_t current, const StationSubject& subject)
{
    MacChange change;
    change.counter = current;
    change.step = ParseProfileInt(stepText);
    if (const std::string url = SettingsStoreUrl(); !url.empty())
        return AssignStoreMac(control, url, change, subject);
    // One transaction: the step as typed and the counter reach the file in one rewrite.
    const MacAssignment assigned = MakeMacCounter(current)->Assign(MacStep::Typed(stepText), [&control](const std::array<uint8_t, 6>& mac) {
        return control && control->SetMAC(mac) == SendStatus::kSent;
    });
    if (assigned.locked && assigned.unreadable.empty())
        change.counter = assigned.counter;
    if (!assigned.unreadable.empty()) {
        // The counter in the file is unknown: any address sent could be one a camera has.
        change.refused = true;
        change.message = std::string(kMacNotChanged) + SettingsUnreadableText(assigned.unreadable) + kNothingSent;
        return change;
    }
    change.sent = assigned.sent;
    // A camera that got its address while the file could not be written counts as a failure:
    // the counter is kept in memory, but the next start of a program would hand it out again.
    change.ok = assigned.ok();
    if (!change.ok)
        change.message = setuptext::kMacFailed;
    RecordMacChange(subject, change);
    return change;
}

int ShowMacChange(AppContext& context, const MacChange& change)
{
    context.settings.g_macStep = change.step;
    context.settings.g_mac = change.counter;
    if (change.sent) {
        context.g_netPanel.macText = MacTextFromMac(context.settings.g_mac);
        if (ControlSurface* view = context.g_netPanel.view)
            view->setText(kMac, context.g_netPanel.macText);
    }
    if (!change.message.empty())
        ShowMessage(context, change.message);
    return change.ok ? 0 : -1;
}

void ChangeMac(AppContext& context)
{
    std::shared_ptr<CIPCameraControl> control = CurrentControl(context);
    if (!control) {
        ShowMessage(context, kNotConnectedMessage);
        return;
    }
    std::string stepText = MacStepText(context);
    if (!context.g_jobRunner) {
        ShowMacChange(context, AssignNextMac(control, stepText, context.settings.g_mac, CurrentStationSubject(context)));
        return;
    }
    // The settings lock may be held by another program for up to 5 s: not on the UI thread.
    context.g_jobRunner->run<MacChange>(
        [control = std::move(control), stepText = std::move(stepText), current = context.settings.g_mac,
         subject = CurrentStationSubject(context)](JobContext&) {
            return AssignNextMac(control, stepText, current, subject);
        },
        [&context](MacChange change) { ShowMacChange(context, change); });
}

}  // namespace lv
