#include "device/head_upgrade.h"

#include <atomic>

#include "control/head_progress.h"

namespace lv {

namespace {
constexpr int kVersionAfterMs = 100;   // the head answers its version once it has restarted
}  // namespace

void UpgradeYTProgress(CameraSession& session, const KeepGoing& keepGoing)
{
    const std::shared_ptr<CIPCameraControl> control = session.control();
    if (!control)
        return;
    const HeadWatchEnd end = WatchHeadProgress(*control, keepGoing, [&session](int percent) {
        session.Publish(ProgressEvent{ProgressChannel::kHeadFirmware, percent});
    });
    if (end != HeadWatchEnd::kCompleted)
        return;
    session.Publish(MessageEvent{kUpdatingCompleted, ""});
    if (!SleepWhile(kVersionAfterMs, keepGoing))
        return;
    control->GetYTVersion();
    session.Publish(ProgressEvent{ProgressChannel::kHeadFirmware, 0});
}

void StartHeadUpgrade(JobRunner& jobs, std::shared_ptr<CameraSession> session, std::string path,
                      std::function<void(UpgradeResult)> done)
{
    jobs.run<UpgradeResult>(
        [session = std::move(session), path = std::move(path)](JobContext& job) -> UpgradeResult {
            const std::shared_ptr<CIPCameraControl> control = session->control();
            if (!control)
                return UpgradeFailure::kNotConnected;
            // A transfer that fails leaves a head that never reaches 100 %: its watcher ends too.
            auto transferFailed = std::make_shared<std::atomic<bool>>(false);
            TransferHooks hooks;
            hooks.keepGoing = [&job] { return !job.stopRequested(); };
            hooks.started = [&session, transferFailed] {
                session->LaunchAside("head upgrade " + session->endpoint().ip,
                                     [session = session.get(), transferFailed](const KeepGoing& going) {
                                         UpgradeYTProgress(*session, [&] { return !transferFailed->load() && going(); });
                                     });
            };
            UpgradeResult result = control->UpgradeYT(path, hooks);
            if (!result)
                transferFailed->store(true);
            return result;
        },
        std::move(done));
}

}  // namespace lv
