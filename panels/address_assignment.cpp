#include "panels/address_assignment.h"

#include <chrono>
#include <string>
#include <thread>

#include "app/context.h"
#include "app/current_session.h"
#include "app/mac_counter.h"
#include "app/operator_messages.h"
#include "app/settings.h"
#include "app/base/ini_file.h"
#include "app/base/job_runner.h"
#include "control/camera_control.h"
#include "panels/address_rules.h"
#include "panels/network_panel.h"

namespace lv {

using namespace netctl;

namespace {

constexpr int kNewAddressWaitMs = 500;   // the camera takes its new address before the client goes
constexpr size_t kStepTextMax = 15;
constexpr char kMacFailed[] = "Set up the Mac failed";

}  // namespace

void ChangeIp()
{
    const std::shared_ptr<CIPCameraControl> control = CurrentControl();
    if (!control || !control->m_bConnected) {
        ShowMessage(kNotConnectedMessage);
        return;
    }
    ControlSurface* view = g_netPanel.view;
    Ipv4 ip = ParseIpField(view ? view->text(kIpAddress) : g_netPanel.ipText);
    if (view && view->isChecked(kNextIp))
        ip = NextCameraAddress(ip);
    g_netPanel.ipText = FormatIpv4(ip);
    // Whether the camera took it is not known: it answers at the new address, if at all.
    control->SetIP(ip);

    auto finish = [sent = g_netPanel.ipText] {
        if (ControlSurface* shown = g_netPanel.view)
            shown->setText(kIpAddress, sent);
        DisconnectNetworkPanel();
    };
    if (!g_jobRunner) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kNewAddressWaitMs));
        finish();
        return;
    }
    g_jobRunner->run<void>([](JobContext& job) { job.sleepFor(kNewAddressWaitMs); }, finish);
}

int ChangeMac()
{
    const std::shared_ptr<CIPCameraControl> control = CurrentControl();
    if (!control) {
        ShowMessage(kNotConnectedMessage);
        return -1;
    }
    std::string stepText = g_netPanel.view ? g_netPanel.view->text(kMacStep) : std::to_string(g_macStep);
    if (stepText.size() > kStepTextMax)
        stepText.resize(kStepTextMax);
    WriteSetting("NET", "MACSTEP", stepText);
    g_macStep = ParseProfileInt(stepText);

    const MacAssignment assigned = AdvanceMacCounter(g_mac, g_macStep, [&control](const std::array<uint8_t, 6>& mac) {
        return control->SetMAC(mac) == SendStatus::kSent;
    });
    if (assigned.sent) {
        g_netPanel.macText = MacTextFromMac(g_mac);
        if (ControlSurface* view = g_netPanel.view)
            view->setText(kMac, g_netPanel.macText);
    }
    // A camera that got its address while the file could not be written counts as a failure:
    // the counter is kept in memory, but the next start of a program would hand it out again.
    if (!assigned.ok()) {
        ShowMessage(kMacFailed);
        return -1;
    }
    return 0;
}

}  // namespace lv
