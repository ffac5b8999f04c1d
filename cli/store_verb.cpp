// lumivane-cli store: moving a station onto the line's shared store (store init --from-ini),
// and the MAC reservations stations left behind (store pending).

#include "ops/settings.h"
#include "base/ini_file.h"
#include "cli/cli_run.h"
#include "cli/station_options.h"
#include "cli/verbs.h"
#include "store/postgres/pg_reservations.h"
#include "store/postgres/pg_store_move.h"
#include "store/station_log_file.h"

namespace lv::cli {

namespace {

// The checks run in order: no positional arguments, then --from-ini, then a resolvable store URL.
// The first failure is returned.
std::string CheckStoreInit(const CliOptions& options)
{
    if (!options.arguments.empty())
        return "store init takes no arguments, only --from-ini and --store";
    if (!options.fromIni)
        return "store init needs --from-ini: it takes this station's counter and record into the store";
    if (StoreUrlFor(options).empty())
        return "store init needs the store: --store URL, or STORE= in [NET] of ipcamera.ini";
    return {};
}

int StoreInit(const CliOptions& options, std::FILE* out, std::FILE* err)
{
    // If the settings file cannot be read, the verb fails before the store is contacted.
    const IniRead ini = IniFile(SettingsPath()).read();
    if (ini.unreadable) {
        std::fprintf(err, "lumivane-cli: %s: nothing was moved\n", SettingsUnreadableText(ini.error).c_str());
        return kExitCameraFailed;
    }
    store::StationMove move;
    // The counter defaults to 0 and the step to 1 when [NET] lacks MAC or MACSTEP.
    move.counter = IniText(ini.text).readInt("NET", "MAC", 0);
    move.step = IniText(ini.text).readInt("NET", "MACSTEP", 1);
    store::StationLogFile local;
    std::vector<store::StationEntry> entries;
    // Warnings about individual lines are printed and reading goes on; only a returned error stops
    // the move.
    if (const std::string why = local.ReadAll(entries, [err](const std::string& warning) {
            std::fprintf(err, "lumivane-cli: warning: %s\n", warning.c_str());
        });
        !why.empty()) {
        std::fprintf(err, "lumivane-cli: %s: nothing was moved\n", why.c_str());
        return kExitCameraFailed;
    }
    for (const store::StationEntry& e : entries)
        move.lines.push_back(e.ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    const std::string url = StoreUrlFor(options);
    const store::StationMoveResult moved = store::MoveStationIntoStore(url, move);
    // A refusal from the store fails the verb. The text printed is the store's own reason.
    if (!moved.refused.empty()) {
        std::fprintf(err, "lumivane-cli: %s\n", moved.refused.c_str());
        return kExitCameraFailed;
    }
    // The counter comes from the store's result, while the step is the one read from the ini.
    // record_lines shows how many of the local lines the store took.
    std::fprintf(out, "store: counter=%d step=%d record_lines=%d of %zu\n", moved.counter, move.step,
                 moved.linesAdded, move.lines.size());
    return kExitOk;
}

std::string CheckStorePending(const CliOptions& options)
{
    if (!options.arguments.empty())
        return "store pending takes no arguments";
    if (StoreUrlFor(options).empty())
        return "store pending needs the store: --store URL, or STORE= in [NET] of ipcamera.ini";
    return {};
}

int StorePending(const CliOptions& options, std::FILE* out, std::FILE* err)
{
    std::vector<store::MacReservation> left;
    // Any error reading the reservations fails the verb before anything is printed to `out`.
    if (const std::string why = store::ReservationsLeft(StoreUrlFor(options), left); !why.empty()) {
        std::fprintf(err, "lumivane-cli: %s\n", why.c_str());
        return kExitCameraFailed;
    }
    for (const store::MacReservation& r : left) {
        // With --json, each reservation is one compact JSON object per line; otherwise it is a
        // key=value line led by the MAC.
        if (options.json) {
            const Json line = {{"counter", r.counter}, {"mac", r.mac},         {"host", r.host},
                               {"pid", r.pid},         {"address", r.address}, {"reserved_at", r.reservedAt}};
            std::fprintf(out, "%s\n", line.dump().c_str());
        } else {
            std::fprintf(out, "%s counter=%d host=%s pid=%d address=%s reserved_at=%s\n", r.mac.c_str(), r.counter,
                         r.host.c_str(), r.pid, r.address.c_str(), r.reservedAt.c_str());
        }
    }
    // Flushes so the listing is complete on `out` before the exit code is returned.
    std::fflush(out);
    return kExitOk;
}

constexpr std::string_view kStoreInitOptions[] = {"--from-ini"};

// These verbs set no per-camera run. runAlone takes the options and both output streams and
// returns the exit code itself.
const VerbSpec kStoreVerbs[] = {
    {.name = "store init",
     .usage = "store init --from-ini [--store URL]",
     .summary = "moves this station's MAC counter and record into the line's shared store, once",
     .needs = Needs::kStream,
     .check = CheckStoreInit,
     .run = nullptr,
     .options = kStoreInitOptions,
     .runAlone = StoreInit},
    {.name = "store pending",
     .usage = "store pending [--store URL]",
     .summary = "MAC addresses reserved but never marked given (a station died meanwhile)",
     .needs = Needs::kStream,
     .check = CheckStorePending,
     .run = nullptr,
     .runAlone = StorePending},
};

}  // namespace

std::span<const VerbSpec> StoreVerbs() { return kStoreVerbs; }

}  // namespace lv::cli
