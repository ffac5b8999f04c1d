#pragma once
// The station record a program writes to: the line's shared store when one is named (STORE=,
// --store), else this station's own file. A store that cannot be reached does not lose the
// entry: it goes to the station's file, and `note` says so for the operator.

#include <memory>
#include <string>

#include "store/station_record.h"

namespace lv::store {

std::unique_ptr<StationRecord> OpenStationRecordFor(const std::string& storeUrl, int32_t step, std::string& note);

// The record to read (`lumivane-cli log`, the window's "Station log..." view): the line's store
// when one is named, else this station's file. A store that cannot be reached is not stood in
// for by the file, which would show one station's entries as if they were the line's: null,
// and `why` says so.
std::unique_ptr<StationRecord> OpenStationRecordToRead(const std::string& storeUrl, int32_t step, std::string& why);

}  // namespace lv::store
