#pragma once
// The firmware upgrades as the panels start them: the network panel's "Manual upgrade" (1174)
// sends a camera firmware file with its progress on bar 1253; the PTZ panel's "Choose updating
// files" (1220) and "Updating" (1221) pick and send the head's firmware, whose progress the
// session reports for bar 1255. The transfers run as jobs on g_jobRunner; the panels take no
// input meanwhile and the video keeps playing. UI thread.

#include <string>

#include "control/firmware_transfer.h"

namespace lv {

struct AppContext;

// 1174: the file dialog ("wiu"), then the transfer to the current camera. Cancelling the dialog
// sends and shows nothing.
void ManualUpgrade(AppContext& context);

// 1220: the file dialog ("*.bin"); the path chosen (or an empty text) goes to
// g_ptzPanel.m_szYTFile.
void ChooseHeadFirmwareFile(AppContext& context);
// 1221: sends g_ptzPanel.m_szYTFile to the current camera's head and starts the watcher of its
// progress (device/head_upgrade.h).
void UpdateHeadFirmware(AppContext& context);

// What the operator is shown when a camera firmware transfer ends: "Updating completed!" after
// the dead-pixel display's reset; for a transfer cut short "Updating failed at N %: reason",
// with the percent bar 1253 had reached, and the bar back at 0; the failure's message for the
// others (none for a stop).
void ShowUpgradeOutcome(AppContext& context, const UpgradeResult& result, int percent);

}  // namespace lv
