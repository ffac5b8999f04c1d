#include "device/head_upgrade.h"

#include <atomic>

#include "device/held_transfers.h"

namespace lv {

namespace {

constexpr int kHeadRunSliceMs = 50;

// One head upgrade, as its transfer and its watcher share it.
struct HeadRun {
    enum Transfer { kSending, kSentWhole, kFailed };
    std::atomic<int> transfer{kSending};
    std::atomic<int> percent{0};         // the head's last report, as bar 1255 shows it
    std::atomic<bool> watchEnded{false};
    std::atomic<bool> reached100{false};  // the head said 100 % and the whole file had gone out
    std::atomic<bool> told{false};       // the operator has been told how it ended
};

// `cutShort` is the event without its percent, which is the run's.
void TellCutShort(CameraSession& session, HeadRun& run, HeadUpgradeEvent cutShort)
{
    if (session.StopRequested() || run.told.exchange(true))
        return;
    cutShort.percent = run.percent.load();
    session.Publish(std::move(cutShort));
    session.Publish(ProgressEvent{ProgressChannel::kHeadFirmware, 0});
}

// The read of the head's new version, started once the operator has been told of the 100 %:
// the head restarts meanwhile, and the operator's reading of the message is its time to do so.
std::function<void()> ReadVersionLater(CameraSession& session)
{
    return [weak = session.weak_from_this()] {
        const std::shared_ptr<CameraSession> owner = weak.lock();
        if (!owner)
            return;
        owner->LaunchAside("head version " + owner->endpoint().ip, [session = owner.get()](const KeepGoing& going) {
            if (!SleepWhile(kHeadVersionAfterMs, going))
                return;
            if (const std::shared_ptr<CIPCameraControl> control = session->control())
                control->GetYTVersion();
            session->Publish(ProgressEvent{ProgressChannel::kHeadFirmware, 0});
        });
    };
}

void Watch(CameraSession& session, HeadRun& run, const KeepGoing& keepGoing)
{
    const HeadWatchEnd end = WatchHeadHeld(session, keepGoing, [&](int percent) {
        run.percent = percent;
        session.Publish(ProgressEvent{ProgressChannel::kHeadFirmware, percent});
    });
    if (end == HeadWatchEnd::kConnectionEnded && run.transfer != HeadRun::kFailed)
        TellCutShort(session, run, {HeadUpgradeEvent::End::kWatchCutShort});
    if (end != HeadWatchEnd::kCompleted)
        return;
    // A head may say 100 % before the closing message went out; completion is told only once
    // the whole image has.
    while (run.transfer == HeadRun::kSending && SleepWhile(kHeadRunSliceMs, keepGoing)) {
    }
    if (run.transfer != HeadRun::kSentWhole)
        return;
    run.reached100 = true;
    if (session.StopRequested() || run.told.exchange(true))
        return;
    session.Publish(HeadUpgradeEvent{HeadUpgradeEvent::End::kCompleted, run.percent.load(),
                                     UpgradeFailure::kSendFailed, ReadVersionLater(session)});
}

}  // namespace

void UpgradeYTProgress(CameraSession& session, const KeepGoing& keepGoing)
{
    HeadRun run;
    run.transfer = HeadRun::kSentWhole;
    Watch(session, run, keepGoing);
}

void StartHeadUpgrade(JobRunner& jobs, std::shared_ptr<CameraSession> session, std::string path,
                      std::function<void(UpgradeResult)> done, std::function<void(const HeadUpgradeEnd&)> ended)
{
    jobs.run<UpgradeResult>(
        [session = std::move(session), path = std::move(path), ended = std::move(ended)](JobContext& job) -> UpgradeResult {
            auto run = std::make_shared<HeadRun>();
            bool watching = false;
            TransferHooks hooks;
            hooks.keepGoing = [&job] { return !job.stopRequested(); };
            hooks.started = [&session, &run, &watching] {
                watching = session->LaunchAside(
                    "head upgrade " + session->endpoint().ip, [session = session.get(), run](const KeepGoing& going) {
                        // A transfer that fails leaves a head that never reaches 100 %: the watch
                        // ends with it.
                        Watch(*session, *run, [&] { return run->transfer != HeadRun::kFailed && going(); });
                        run->watchEnded = true;
                    });
            };
            const TransferEnd end = SendHeadFirmware(*session, path, hooks);
            run->transfer = end.result ? HeadRun::kSentWhole : HeadRun::kFailed;
            if (!end.result && CutShort(end.result.failure()))
                TellCutShort(*session, *run, {HeadUpgradeEvent::End::kTransferCutShort, 0, end.result.failure()});
            // The job, and with it the panel's busy state, lasts as long as the watch.
            while (watching && !run->watchEnded && job.sleepFor(kHeadRunSliceMs) && !session->StopRequested()) {
            }
            if (ended)
                ended({end.result, run->reached100.load(), run->percent.load()});
            return end.result;
        },
        std::move(done));
}

}  // namespace lv
