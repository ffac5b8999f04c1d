#pragma once
// The station record as the window's "Station log..." view reads it: the line's shared store
// when ipcamera.ini names one (STORE=), else this station's file, as `lumivane-cli log` picks.

#include <string>
#include <vector>

#include "store/station_entry.h"

namespace lv {

struct StationLogReading {
    std::string where;                          // the file's path or the store's address
    std::string error;                          // why the record could not be read at all
    std::vector<std::string> warnings;          // one per line skipped (a torn line, ...)
    std::vector<store::StationEntry> entries;   // oldest first
};

// A job's thread: reads a file and may wait up to 5 s for the store's connect.
StationLogReading ReadWindowStationLog();

}  // namespace lv
