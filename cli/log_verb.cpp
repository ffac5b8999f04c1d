// lumivane-cli log: reads the station record, this station's file or the line's shared store,
// and prints the entries a recall, a return or an audit asks for.

#include "cli/cli_run.h"
#include "cli/mac_assigners.h"
#include "cli/station_options.h"
#include "cli/verbs.h"
#include "store/postgres/station_record_for.h"
#include "store/station_log_query.h"

namespace lv::cli {

namespace {

// An option not given reads as an empty text, the same as one given empty.
std::string Value(const CliOptions& options, const char* name)
{
    const auto it = options.verbValues.find(name);
    return it == options.verbValues.end() ? std::string() : it->second;
}

// Each filter is checked only when given, so an absent option passes.
std::string CheckLog(const CliOptions& options)
{
    if (!options.arguments.empty())
        return "log takes no addresses or arguments, only its options";
    if (options.json && options.csv)
        return "log takes --json or --csv, not both";
    if (const std::string since = Value(options, "--since"); !since.empty() && !store::ParseSinceDate(since))
        return "--since needs a DATE as YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS] (UTC): " + since;
    if (const std::string mac = Value(options, "--mac"); !mac.empty() && !store::ParseMacText(mac))
        return "--mac needs a MAC address as 00-00-12-34-56-78: " + mac;
    if (const std::string address = Value(options, "--address"); !address.empty() && !IsCameraAddress(address))
        return "--address needs a camera's IPv4 address: " + address;
    return {};
}

// Runs without cameras (runAlone): it opens the record, reads every entry, filters them in memory
// and prints them in one go.
int Log(const CliOptions& options, std::FILE* out, std::FILE* err)
{
    std::string opened;
    const std::unique_ptr<store::StationRecord> record =
        store::OpenStationRecordToRead(StoreUrlFor(options), MacStepFor(options), opened);
    if (!record) {
        std::fprintf(err, "lumivane-cli: %s\n", opened.c_str());
        return kExitCameraFailed;
    }
    std::vector<store::StationEntry> all;
    // A warning is printed and reading goes on; only a non-empty returned text ends the run as
    // failed.
    const std::string why = record->ReadAll(all, [err](const std::string& warning) {
        std::fprintf(err, "lumivane-cli: warning: %s\n", warning.c_str());
    });
    if (!why.empty()) {
        std::fprintf(err, "lumivane-cli: %s\n", why.c_str());
        return kExitCameraFailed;
    }
    store::StationLogFilter filter;
    // CheckLog has already refused a bad date or MAC, so value_or("") is reached only when the
    // option is absent.
    filter.since = store::ParseSinceDate(Value(options, "--since")).value_or("");
    filter.mac = store::ParseMacText(Value(options, "--mac")).value_or("");
    filter.address = Value(options, "--address");
    filter.op = Value(options, "--op");
    std::vector<store::StationEntry> chosen;
    // Entries are moved out of `all`, which is not used after.
    for (store::StationEntry& e : all)
        if (store::Matches(e, filter))
            chosen.push_back(std::move(e));
    // --csv is tested first, but CheckLog refuses --json together with --csv, so at most one is
    // set.
    const std::string text = options.csv    ? store::StationLogCsv(chosen)
                             : options.json ? store::StationLogJsonLines(chosen)
                                            : store::StationLogText(chosen);
    std::fputs(text.c_str(), out);
    std::fflush(out);
    return kExitOk;
}

constexpr std::string_view kLogOptions[] = {"--since", "--mac", "--address", "--op", "--csv"};

const VerbSpec kLogVerbs[] = {
    {.name = "log",
     .usage = "log [--since DATE] [--mac MAC] [--address IP] [--op NAME] [--json|--csv]",
     .summary = "the station record: what was done to which camera, by whom, when",
     .needs = Needs::kStream,
     .check = CheckLog,
     .run = nullptr,
     .options = kLogOptions,
     .runAlone = Log},
};

}  // namespace

std::span<const VerbSpec> LogVerbs() { return kLogVerbs; }

}  // namespace lv::cli
