/*
 * Decides which verbs accept --unit and --store by looking the verb's name up in two fixed name
 * lists, and picks the store URL a run uses: the --store value when given, otherwise the settings
 * file's store.
 */
#include "cli/station_options.h"

#include <algorithm>
#include <span>

#include "ops/settings.h"

namespace lv::cli {

namespace {

// dpc is listed here, but RecordStationEntries records its runs only when --run is set.
constexpr std::string_view kRecordedVerbs[] = {"set-mac", "set-ip", "upgrade", "upgrade-head", "autosetup", "dpc", "reboot"};
constexpr std::string_view kStoreVerbs[] = {"set-mac", "autosetup", "log", "store init", "store pending"};

bool Lists(std::span<const std::string_view> names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool RecordsStation(std::string_view verb) { return Lists(kRecordedVerbs, verb); }

// Only --unit and --store are station options, so any other option gives false for every verb.
bool TakesStationOption(std::string_view verb, std::string_view option)
{
    if (option == "--unit")
        return RecordsStation(verb);
    if (option == "--store")
        return Lists(kStoreVerbs, verb);
    return false;
}

std::string StoreUrlFor(const CliOptions& options)
{
    // A non-empty --store always wins. Otherwise the settings store URL is used, which may be
    // empty.
    if (!options.store.empty())
        return options.store;
    return SettingsStoreUrl();
}

}  // namespace lv::cli
