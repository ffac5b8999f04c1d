/*
 * Drives the network connection tab. OnCreate registers the view in g_netPanel and restores the
 * MAC, MAC step, IP and auto-MAC flag from settings and context. It then shows the status,
 * identity, dead-pixel, auto-setup and discovery state for the current stream. OnCommand sends
 * each control to its connection, address, upgrade, audio, test, dead-pixel, auto-setup or
 * discovery handler. DisconnectNetworkPanel is a free function so other actions can run the same
 * teardown. It updates the panel only through g_netPanel.view, which OnDestroy clears. A double
 * click in the camera list copies the chosen address into the IP field.
 */
#include "panels/network_panel.h"

#include "app/context.h"
#include "app/current_session.h"
#include "app/operator_messages.h"
#include "app/station_change_lines.h"
#include "audio/sound_output.h"
#include "control/camera_control.h"
#include "deadpixel/dpc_display.h"
#include "deadpixel/dpc_panel.h"
#include "ops/camera_operations.h"
#include "ops/settings.h"
#include "panels/address_assignment.h"
#include "panels/auto_setup.h"
#include "panels/discovery_view.h"
#include "panels/firmware_upgrade.h"
#include "panels/stream_info.h"
#include "panels/surface_helpers.h"
#include "video/renderer.h"

namespace lv {

using namespace netctl;

void AddCameraRow(ControlSurface& view, int row, const std::string& ip, const std::string& mac)
{
    // The cell order (address, then MAC) matches the columns OnCreate sets up.
    view.insertRow(kCameraList, row, {ip, mac});
}

void NetworkPanel::OnCreate(ControlSurface& view, AppContext& context)
{
    m_context = &context;
    m_view = &view;
    context.g_netPanel.view = &view;
    // A range of 0 to 100, so the upgrade's percent values can be shown as they are.
    view.setRange(kUpgradeProgress, 0, 100);
    view.setText(kMacStep, std::to_string(context.settings.g_macStep));
    // The panel's record keeps the same MAC text that is shown in the field.
    context.g_netPanel.macText = MacTextFromMac(context.settings.g_mac);
    view.setText(kMac, context.g_netPanel.macText);
    view.setChecked(kAutoMac, context.settings.g_auto_mac_flag != 0);
    view.setText(kIpAddress, context.g_netPanel.ipText);

    RestoreDpcDisplay(context, view);
    ShowAutoSetupStep(context, view);

    const StreamInfo stream = CurrentStreamInfo(context);
    if (stream.connected) {
        view.setText(kCamVersion, stream.version);
        view.setText(kCamDesc, stream.desc);
        // Without a connected control side the label keeps the form's "Not connect".
        const auto control = CurrentControl(context);
        if (control && control->m_bConnected) {
            const int state = context.g_connectState;
            // The bounds check keeps g_connectStateText indexing in range. An out-of-range state
            // leaves the label as the form set it.
            if (state >= 0 && state < static_cast<int>(g_connectStateText.size()))
                view.setText(kStatus, g_connectStateText[state]);
        }
    } else {
        // With no stream, the stored state is reset so the next panel shows the same thing.
        context.g_connectState = kNotConnected;
        view.setText(kStatus, g_connectStateText[kNotConnected]);
    }

    view.setColumns(kCameraList, {{"IP", 106}, {"MAC", 130}});
    // Called after the columns exist, so the placeholder lands on a fully built list.
    ShowCameraSearchState(context, view);
}

void NetworkPanel::OnDestroy()
{
    if (context().g_netPanel.view == m_view)
        context().g_netPanel.view = nullptr;
    m_view = nullptr;
}

void NetworkPanel::OnCommand(int id)
{
    if (!m_view)
        return;
    switch (id) {
    case kAutoMac:
        // Stored as 0 or 1, then written to the saved settings.
        context().settings.g_auto_mac_flag = m_view->isChecked(kAutoMac) ? 1 : 0;
        WriteAutoSetFlag(kAutoMacKey, context().settings.g_auto_mac_flag != 0);
        break;
    case kConnect: Connect(); break;
    case kDisconnect: DisconnectNetworkPanel(context()); break;
    case kChangeIp: ChangeIp(context()); break;
    case kChangeMac: ChangeMac(context()); break;
    case kManualUpgrade: ManualUpgrade(context()); break;
    case kListen:
        // Without an audio player the box still changes its mark, but nothing is opened or closed.
        if (context().g_audioPlayer) {
            if (m_view->isChecked(kListen))
                context().g_audioPlayer->OpenPlay();
            else
                context().g_audioPlayer->ClosePlay();
        }
        break;
    case kReboot:
        // A reboot that goes out is passed through RecordSent under "reboot". Without a control
        // connection the operator gets an error box instead.
        if (CurrentControl(context()))
            ShowIfNotConnected(context(), RecordSent(context(), "reboot", ops::Reboot(CurrentSession(context()).get())));
        else
            ShowMessage(context(), "The camera is not connected, can not restart!", "Error");
        break;
    // With no control connection these say nothing; the two test commands say nothing either
    // when it is not open.
    case kAutoWhiteBalance:
        if (CurrentControl(context()))
            ShowIfNotConnected(context(), ops::AutoWhiteBalance(CurrentSession(context()).get()));
        break;
    case kLightLeakage: ops::DetectLightLeakage(CurrentSession(context()).get()); break;
    case kImageInversion: ops::InvertImage(CurrentSession(context()).get()); break;
    case kDpcMode: OnDpcMode(context()); break;
    case kDpcSearch: OnDpcSearch(context()); break;
    case kDpcDelete: OnDpcDelete(context()); break;
    case kAutoSetup: AutoSetup(context()); break;
    // Uses the members directly; m_view is known to be non-null here because of the check at the
    // top.
    case kSearchCameras: SearchCameraIp(*m_context, *m_view); break;
    default:
        break;
    }
}

void NetworkPanel::Connect()
{
    // The field shows four octets; an empty one reads as 0, so an empty field is "0.0.0.0".
    context().g_netPanel.ipText = m_view->text(kIpAddress);
    // ipText is saved before connecting so that a panel created later refills the field from it.
    ConnectCurrentCamera(context(), context().g_netPanel.ipText);
}

void DisconnectNetworkPanel(AppContext& context)
{
    // Also clears the session's dead-pixel keep-alive. A session whose stream thread has ended
    // while its control worker runs on is stopped too. A running auto-setup keeps the
    // connection until it has switched the lights off, then comes back here.
    if (!StopAutoSetupForDisconnect(context))
        DisconnectCurrentCamera(context);
    // The renderer's surfaces are released even when the disconnect is deferred.
    if (context.g_pRenderer)
        context.g_pRenderer->ReleaseSurfaces();
    context.g_connectState = kDisconnected;
    // The stored state is updated even when no panel is shown to display it.
    if (ControlSurface* view = context.g_netPanel.view) {
        view->setText(kStatus, g_connectStateText[kDisconnected]);
        view->setText(kCamVersion, "0.0.0.0");
        view->setText(kCamDesc, "");
    }
    ResetDpcDisplayOnDisconnect(context);
}

void NetworkPanel::OnListDoubleClick()
{
    if (!m_view)
        return;
    // No selection mark reads an empty first column, which blanks the field.
    const int row = m_view->selectionMark(kCameraList);
    std::string ip = m_view->cellText(kCameraList, row, 0);
    // The address is cut to at most 63 bytes before it goes into the field.
    if (ip.size() > 63)
        ip.resize(63);
    m_view->setText(kIpAddress, ip);
}

}  // namespace lv
