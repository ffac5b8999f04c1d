#pragma once
// Choosing entries of the station record and writing them out, for `lumivane-cli log` and the
// window's "Station log..." view: a recall asks for one MAC, a return for one address, an audit
// for a day's firmware upgrades.

#include <optional>
#include <string>
#include <vector>

#include "store/station_entry.h"

namespace lv::store {

struct StationLogFilter {
    std::string since;     // "2026-12-18" or "2026-12-18T06:00:00Z": entries at or after it (UTC)
    std::string mac;       // the unit's MAC before, or the MAC it was given
    std::string address;   // the camera's address, or the new address it was given
    std::string op;        // "set-mac", ...
};

// A DATE for --since in the form the record's times have (a day, or a day and a time of day),
// normalised for comparing with them; nothing when it is not one.
std::optional<std::string> ParseSinceDate(const std::string& text);
// A MAC in any of "00-00-12-34-56-78", "00:00:12:34:56:78", upper or lower case, as the record
// spells it; nothing when it is not one.
std::optional<std::string> ParseMacText(const std::string& text);

bool Matches(const StationEntry& entry, const StationLogFilter& filter);

// One entry a line: time, op, address, outcome, then the unit and the details as key=value.
std::string StationLogText(const std::vector<StationEntry>& entries);
// One JSON object a line, as the record keeps them.
std::string StationLogJsonLines(const std::vector<StationEntry>& entries);
// A header and one row per entry (RFC 4180 quoting); the details as one JSON column.
std::string StationLogCsv(const std::vector<StationEntry>& entries);

}  // namespace lv::store
