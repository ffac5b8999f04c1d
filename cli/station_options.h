#pragma once
// The options of the station record and the shared store: which verbs take them, and where a
// run's store is. A verb that changes a camera writes the station record and takes --unit; the
// verbs that hand out MAC addresses, and those that read or move the record, take --store.

#include <string>
#include <string_view>

#include "cli/cli_options.h"

namespace lv::cli {

// `verb` (a VerbSpec's name) changes the camera, so its runs are in the station record. dpc
// does only with --run.
bool RecordsStation(std::string_view verb);
bool TakesStationOption(std::string_view verb, std::string_view option);

// The shared store of this run: --store, else [NET] STORE= of ipcamera.ini; empty for none.
std::string StoreUrlFor(const CliOptions& options);

}  // namespace lv::cli
