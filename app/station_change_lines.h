#pragma once
// What each of the window's operations that change a camera leaves in the station record, at
// its end: one line through RecordWindowChange. An operation that sent the camera nothing (not
// connected, a file refused before its first byte) changed nothing and leaves no line.

#include <string>

#include "control/firmware_transfer.h"
#include "device/head_upgrade.h"
#include "ops/auto_setup_sequence.h"
#include "ops/camera_operations.h"
#include "app/station_changes.h"
#include "store/station_entry.h"

namespace lv {

// UI thread: as RecordWindowChange for the current camera, but as a job on the context's record
// runner, so that the UI thread never waits for the record's lock or the store; at once when
// there is none (tests).
void RecordWindowChangeLater(AppContext& context, const std::string& op, bool ok, store::Json details);

// UI thread: a command that ends an operation (reboot, the dead-pixel deletion) as it was
// sent, recorded later; `sent` is handed back for the caller to show.
ops::OpResult RecordSent(AppContext& context, const std::string& op, ops::OpResult sent,
                         store::Json details = store::Json::object());

// A job's thread: a camera ("upgrade") or head ("upgrade-head") firmware file sent whole or cut
// short, with the file's name, size and SHA-256 and the percent the bar reached.
void RecordFirmwareChange(const StationSubject& subject, const std::string& op, const std::string& path,
                          const UpgradeResult& result, int percent);

// A job's thread: a head firmware file ("upgrade-head") sent and watched to the head's 100 %, or
// cut short on the way.
void RecordHeadFirmwareChange(const StationSubject& subject, const std::string& path, const HeadUpgradeEnd& end);

// A job's thread: the auto-setup's verdict, its result lines and what it measured.
void RecordAutoSetup(const StationSubject& subject, const AutoSetupResult& result);

}  // namespace lv
