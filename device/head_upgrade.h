#pragma once
// The head firmware upgrade of a camera session: the file goes to the camera as a job, and a
// watcher beside the session's threads asks the head's progress once a second and reports it
// as the session's events. Used by the PTZ panel's "Updating" (1221) and by lumivane-cli.

#include <functional>
#include <memory>
#include <string>

#include "app/base/job_runner.h"
#include "control/firmware_transfer.h"
#include "device/camera_session.h"

namespace lv {

// Owner thread of `jobs`. Sends the head firmware file `path` as a job on `jobs`; `done` gets
// the transfer's outcome on the owner's thread. Once the file is open and checked, before its
// first chunk, the watcher (UpgradeYTProgress) starts on a thread beside the session's. It
// ends with the session, with the connection, and when the transfer fails.
void StartHeadUpgrade(JobRunner& jobs, std::shared_ptr<CameraSession> session, std::string path,
                      std::function<void(UpgradeResult)> done);

// The watcher: the head's progress as ProgressEvent{kHeadFirmware} for every answer; at 100 %
// the MessageEvent "Updating completed!", then the head's new version (GetYTVersion reports
// it) and ProgressEvent 0.
void UpgradeYTProgress(CameraSession& session, const KeepGoing& keepGoing);

}  // namespace lv
