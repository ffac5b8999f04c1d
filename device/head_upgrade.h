#pragma once
// The head firmware upgrade of a camera session: the file goes to the camera as a job, and a
// watcher beside the session's threads asks the head's progress once a second and reports it
// as the session's events. Both hold the control connection (device/held_transfers.h), so the
// stream may drop and come back meanwhile. Used by the PTZ panel's "Updating" (1221).

#include <functional>
#include <memory>
#include <string>

#include "base/job_runner.h"
#include "control/firmware_transfer.h"
#include "device/camera_session.h"

namespace lv {

// How long after the operator was told of the head's 100 % its version is asked for.
inline constexpr int kHeadVersionAfterMs = 100;   // the head answers once it has restarted

// How a head upgrade ended, for its record: the job's thread, once the watch has ended.
struct HeadUpgradeEnd {
    UpgradeResult sent;       // the file's transfer
    bool completed = false;   // the head reported 100 % once the whole file had gone out
    int percent = 0;          // the head's last report, as bar 1255 showed it
};

// Owner thread of `jobs`. Sends the head firmware file `path` as a job on `jobs`; `done` gets
// the transfer's outcome on the owner's thread. Once the file is open and checked, before its
// first chunk, the watcher (UpgradeYTProgress) starts on a thread beside the session's. The job
// lasts until the watcher has ended too, so the owner stays busy and a second "Updating" cannot
// start a second watch meanwhile. The watcher ends with the session, with the connection, and
// when the transfer fails.
//
// An upgrade cut short (the transfer failed after its start, or the watch ended before 100 %)
// is told once, as a HeadUpgradeEvent with the head's last percent and why, followed by
// ProgressEvent 0. Failures before the start are only `done`'s.
// `ended`, when given, hears how it ended on the job's thread before `done` is posted.
void StartHeadUpgrade(JobRunner& jobs, std::shared_ptr<CameraSession> session, std::string path,
                      std::function<void(UpgradeResult)> done,
                      std::function<void(const HeadUpgradeEnd&)> ended = {});

// The watcher on its own: the head's progress as ProgressEvent{kHeadFirmware} for every answer;
// at 100 % the HeadUpgradeEvent kCompleted, whose `then` starts the read of the head's new
// version (GetYTVersion reports it), then ProgressEvent 0.
void UpgradeYTProgress(CameraSession& session, const KeepGoing& keepGoing);

}  // namespace lv
