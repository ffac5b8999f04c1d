#pragma once
// Reading the station record's JSON lines back. The file is outside input: a power cut may have
// torn its last line, an editor may have left anything in it. A line that is not one JSON object
// is skipped with a warning, and the lines after it still count.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/station_entry.h"

namespace lv::store {

// `where` names the text in warnings ("station-log.jsonl"); `warn` gets one text per skipped line.
std::vector<StationEntry> ParseStationLog(std::string_view text, const std::string& where,
                                          const std::function<void(const std::string&)>& warn);

}  // namespace lv::store
