#pragma once
// Moving a station onto the shared store: its counter of ipcamera.ini and its station record
// go into the database in one transaction. The counter is refused when the store is already
// further along (another station moved first, or the line has run on the store): moving it
// back would hand out addresses twice. Record lines moved before are not added again.

#include <cstdint>
#include <string>
#include <vector>

namespace lv::store {

struct StationMove {
    int32_t counter = 0;              // [NET] MAC
    int32_t step = 1;                 // [NET] MACSTEP: the store's step if the store is new
    std::vector<std::string> lines;   // the station record's lines, whole JSON objects
};

struct StationMoveResult {
    std::string refused;   // nothing was moved: why
    int32_t counter = 0;   // the store's counter afterwards
    int linesAdded = 0;    // lines not there before
};

StationMoveResult MoveStationIntoStore(const std::string& url, const StationMove& move);

}  // namespace lv::store
