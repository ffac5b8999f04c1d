/*
 * Writes one station-record line for each window operation that changed a camera.
 * RecordWindowChangeLater captures the current camera on the UI thread and hands the write to the
 * record runner as a job. RecordSent and RecordWindowChangeLater are the UI-thread entry points.
 * The firmware and auto-setup recorders run on a job's thread with a subject taken earlier. A
 * firmware file is identified by its digest and size, so a reused file name still tells images
 * apart.
 */
#include "app/station_change_lines.h"

#include "app/context.h"
#include "base/job_runner.h"
#include "ops/operator_texts.h"
#include "store/file_digest.h"

namespace lv {

namespace {

// The transfer's own refusals: the camera was sent nothing.
bool RefusedBeforeSending(UpgradeFailure failure)
{
    // These failures mean nothing reached the camera, so the firmware recorders write no line for
    // them.
    switch (failure) {
    case UpgradeFailure::kNotConnected:
    case UpgradeFailure::kCannotOpen:
    case UpgradeFailure::kDamaged:
    case UpgradeFailure::kThreeSizes:
    case UpgradeFailure::kTooLarge: return true;
    default: return false;
    }
}

// Which image a unit got is told by its digest, not by a name the next release reuses.
void RecordFile(const StationSubject& subject, const std::string& op, const std::string& path,
                const std::string& error, int percent)
{
    // The file is hashed again at record time, so the digest reflects the file as it is on disk
    // now.
    const store::FileDigest digest = store::DigestFile(path);
    store::Json details = {{"file", path}, {"size", digest.size}, {"sha256", digest.sha256}, {"percent", percent}};
    if (!error.empty())
        details["error"] = error;
    RecordWindowChange(subject, op, error.empty(), std::move(details));
}

}  // namespace

void RecordWindowChangeLater(AppContext& context, const std::string& op, bool ok, store::Json details)
{
    // The subject is taken here because the session and the found-camera list belong to the UI
    // thread, while the job may run later on another thread.
    StationSubject subject = CurrentStationSubject(context);
    if (!context.recordRunner) {
        RecordWindowChange(subject, op, ok, std::move(details));
        return;
    }
    // The subject and details are moved into the job, so the caller keeps no reference to them
    // after this returns.
    context.recordRunner->run<void>([subject = std::move(subject), op, ok, details = std::move(details)](JobContext&) {
        RecordWindowChange(subject, op, ok, details);
    });
}

ops::OpResult RecordSent(AppContext& context, const std::string& op, ops::OpResult sent, store::Json details)
{
    // With no connection nothing was sent, so no line is written.
    if (sent == ops::OpResult::kNoConnection || sent == ops::OpResult::kNotConnected)
        return sent;
    // Any result other than kSent is recorded as failed, with the operation's failure text.
    if (sent != ops::OpResult::kSent)
        details["error"] = std::string(OperationFailureText(sent));
    RecordWindowChangeLater(context, op, sent == ops::OpResult::kSent, std::move(details));
    return sent;
}

void RecordFirmwareChange(const StationSubject& subject, const std::string& op, const std::string& path,
                          const UpgradeResult& result, int percent)
{
    // A successful result always writes a line; a failed one writes nothing if it was refused
    // before sending.
    if (!result && RefusedBeforeSending(result.failure()))
        return;
    // A success always records 100 percent; a failure records how far the bar got, for example 40.
    RecordFile(subject, op, path, result ? std::string() : UpgradeFailureText(result.failure()), result ? 100 : percent);
}

void RecordHeadFirmwareChange(const StationSubject& subject, const std::string& path, const HeadUpgradeEnd& end)
{
    if (!end.sent && RefusedBeforeSending(end.sent.failure()))
        return;
    // There are three outcomes. If the send failed, its failure text is used. If the send finished
    // but watching ended early, kHeadWatchEnded is used. If the head reached completion, the line
    // is ok with no error.
    const std::string error = !end.sent      ? std::string(UpgradeFailureText(end.sent.failure()))
                              : end.completed ? std::string()
                                              : std::string(kHeadWatchEnded);
    RecordFile(subject, "upgrade-head", path, error, end.completed ? 100 : end.percent);
}

void RecordAutoSetup(const StationSubject& subject, const AutoSetupResult& result)
{
    // The four result lines are kept as one array, in the order mac, ir, light, switch.
    store::Json details = {{"caption", result.Caption()},
                           {"lines", {result.macLine, result.irLine, result.lightLine, result.switchLine}}};
    // Each measured picture value is stored under its own name; a later picture with the same name
    // replaces the earlier one.
    for (const MeasuredPicture& p : result.pictures)
        details[p.name] = p.value;
    if (result.irChange)
        details["ir_change"] = *result.irChange;
    if (result.filterIn)
        details["filter_in"] = *result.filterIn;
    details["ms"] = result.totalMs;
    if (result.stopped)
        details["error"] = "stopped before the set-up was done";
    // A run counts as failed if it was stopped or reports an error; only stopping adds an error
    // field.
    RecordWindowChange(subject, "autosetup", !result.error && !result.stopped, std::move(details));
}

}  // namespace lv
