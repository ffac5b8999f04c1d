#pragma once
// The station record a program writes to: the line's shared store when one is named (STORE=,
// --store), else this station's own file. A store that cannot be reached does not lose the
// entry: it goes to the station's file, and `note` says so for the operator.

#include <memory>
#include <string>

#include "store/station_record.h"

namespace lv::store {

std::unique_ptr<StationRecord> OpenStationRecordFor(const std::string& storeUrl, int32_t step, std::string& note);

}  // namespace lv::store
