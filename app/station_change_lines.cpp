#include "app/station_change_lines.h"

#include "app/station_changes.h"
#include "base/job_runner.h"
#include "ops/operator_texts.h"
#include "store/file_digest.h"

namespace lv {

namespace {

JobRunner* g_recordRunner = nullptr;   // UI thread only

// The transfer's own refusals: the camera was sent nothing.
bool RefusedBeforeSending(UpgradeFailure failure)
{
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
void RecordFile(const std::string& op, const std::string& path, const std::string& error, int percent)
{
    const store::FileDigest digest = store::DigestFile(path);
    store::Json details = {{"file", path}, {"size", digest.size}, {"sha256", digest.sha256}, {"percent", percent}};
    if (!error.empty())
        details["error"] = error;
    RecordWindowChange(op, error.empty(), std::move(details));
}

}  // namespace

void SetWindowRecordRunner(JobRunner* runner) { g_recordRunner = runner; }

void RecordWindowChangeLater(const std::string& op, bool ok, store::Json details)
{
    if (!g_recordRunner) {
        RecordWindowChange(op, ok, std::move(details));
        return;
    }
    g_recordRunner->run<void>([op, ok, details = std::move(details)](JobContext&) { RecordWindowChange(op, ok, details); });
}

ops::OpResult RecordSent(const std::string& op, ops::OpResult sent, store::Json details)
{
    if (sent == ops::OpResult::kNoConnection || sent == ops::OpResult::kNotConnected)
        return sent;
    if (sent != ops::OpResult::kSent)
        details["error"] = std::string(OperationFailureText(sent));
    RecordWindowChangeLater(op, sent == ops::OpResult::kSent, std::move(details));
    return sent;
}

void RecordFirmwareChange(const std::string& op, const std::string& path, const UpgradeResult& result, int percent)
{
    if (!result && RefusedBeforeSending(result.failure()))
        return;
    RecordFile(op, path, result ? std::string() : UpgradeFailureText(result.failure()), result ? 100 : percent);
}

void RecordHeadFirmwareChange(const std::string& path, const HeadUpgradeEnd& end)
{
    if (!end.sent && RefusedBeforeSending(end.sent.failure()))
        return;
    const std::string error = !end.sent      ? std::string(UpgradeFailureText(end.sent.failure()))
                              : end.completed ? std::string()
                                              : std::string(kHeadWatchEnded);
    RecordFile("upgrade-head", path, error, end.completed ? 100 : end.percent);
}

void RecordAutoSetup(const AutoSetupResult& result)
{
    store::Json details = {{"caption", result.Caption()},
                           {"lines", {result.macLine, result.irLine, result.lightLine, result.switchLine}}};
    for (const MeasuredPicture& p : result.pictures)
        details[p.name] = p.value;
    if (result.irChange)
        details["ir_change"] = *result.irChange;
    if (result.filterIn)
        details["filter_in"] = *result.filterIn;
    details["ms"] = result.totalMs;
    if (result.stopped)
        details["error"] = "stopped before the set-up was done";
    RecordWindowChange("autosetup", !result.error && !result.stopped, std::move(details));
}

}  // namespace lv
