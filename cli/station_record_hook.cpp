/*
 * After a run, appends one station-record entry for each camera where a verb that changes cameras
 * began work. RecordStationEntries filters the verb and the tasks. EntryFor builds each entry from
 * the task's report, the camera identity and, for upgrades, the file's digest. The record is
 * opened by OpenRecord only when the first entry is due, so a run with nothing to record opens no
 * store. Open notes and append failures are printed to `err`, and the loop goes on with the next
 * camera.
 */
#include "cli/station_record_hook.h"

#include <regex>

#include "cli/mac_assigners.h"
#include "cli/station_options.h"
#include "cli/verbs.h"
#include "store/file_digest.h"
#include "store/postgres/station_record_for.h"

namespace lv::cli {

namespace {

#ifndef LV_VERSION
// Build-time version text, stamped into every entry; it falls back to a literal when the build
// does not define it.
#define LV_VERSION "unknown"
#endif

// "Updating failed at 66 %: ..." says how far the bar went.
int PercentReached(const std::string& error)
{
    // Compiled once and reused across calls. "Updating failed at 66 %: ..." gives 66; text without
    // the pattern gives 0.
    static const std::regex failedAt(R"(failed at (\d+) %)");
    std::smatch m;
    return std::regex_search(error, m, failedAt) ? std::stoi(m[1].str()) : 0;
}

// The verbs' refusals that sent the camera nothing end so ("...: nothing was sent").
bool RefusedBeforeSending(const CameraReport& report)
{
    constexpr std::string_view kNothingSent = "nothing was sent";
    // The size test comes first, so the compare offset never goes below zero for short error
    // texts.
    return !report.ok && report.error.size() >= kNothingSent.size() &&
           report.error.compare(report.error.size() - kNothingSent.size(), kNothingSent.size(), kNothingSent) == 0;
}

store::StationEntry EntryFor(const CliOptions& options, const CameraTask& task)
{
    const CameraReport& report = task.report();
    store::StationEntry e = store::NewStationEntry("lumivane-cli", LV_VERSION);
    e.address = report.address;
    if (const auto& id = task.facts().identity) {
        e.cameraVersion = id->identity.version;
        e.cameraDescription = id->identity.description;
    }
    e.unitLabel = options.unit;
    e.op = options.verb;
    e.outcome = report.ok ? "ok" : "failed";
    e.details = report.fields;
    if (!report.ok)
        e.details["error"] = report.error;
    // Both upgrade verbs take the firmware file as their first argument. at() throws rather than
    // reading past an empty list.
    if (options.verb == "upgrade" || options.verb == "upgrade-head") {
        const std::string& file = options.arguments.at(0);
        const store::FileDigest digest = store::DigestFile(file);
        e.details["file"] = file;
        e.details["size"] = digest.size;
        e.details["sha256"] = digest.sha256;
        // A successful upgrade counts as 100; a failed one keeps the last percent found in its
        // error text.
        e.details["percent"] = report.ok ? 100 : PercentReached(report.error);
    }
    return e;
}

std::unique_ptr<store::StationRecord> OpenRecord(const CliOptions& options, std::FILE* err)
{
    std::string note;
    // The URL is resolved per run (--store, else settings). The MAC step comes from the options,
    // and any note from opening is passed on to `err`.
    std::unique_ptr<store::StationRecord> record = store::OpenStationRecordFor(StoreUrlFor(options), MacStepFor(options), note);
    if (!note.empty())
        std::fprintf(err, "lumivane-cli: %s\n", note.c_str());
    return record;
}

}  // namespace

void RecordStationEntries(const CliOptions& options, const VerbSpec& verb,
                          const std::vector<std::unique_ptr<CameraTask>>& tasks, std::FILE* err)
{
    // Verbs that do not change cameras leave no entries. dpc counts only when it actually ran.
    if (!RecordsStation(verb.name) || (verb.name == "dpc" && !options.run))
        return;
    std::unique_ptr<store::StationRecord> record;
    for (const auto& task : tasks) {
        if (!task->workStarted() || RefusedBeforeSending(task->report()))
            continue;   // nothing went to the camera: nothing changed
        if (!record)
            record = OpenRecord(options, err);
        if (const std::string why = record->Append(EntryFor(options, *task)); !why.empty())
            std::fprintf(err, "lumivane-cli: %s\n", why.c_str());
    }
}

}  // namespace lv::cli
