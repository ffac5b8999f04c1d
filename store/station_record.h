#pragma once
// Where the station record is kept: the local file of each station (station_log_file.h), or a
// database that every station of a line shares. Whoever writes or reads the record (the tool's
// verbs, `log`, the window) holds one of these and does not care which.

#include <functional>
#include <string>
#include <vector>

#include "store/station_entry.h"

namespace lv::store {

using WarningSink = std::function<void(const std::string&)>;

class StationRecord {
public:
    virtual ~StationRecord() = default;
    // Adds one entry, whole, after every entry before it. Empty text when it was kept, else why not.
    virtual std::string Append(const StationEntry& entry) = 0;
    // Every entry, oldest first. Empty text, or why the record could not be read at all;
    // `warn` hears of each line skipped on the way.
    virtual std::string ReadAll(std::vector<StationEntry>& entries, const WarningSink& warn) = 0;
    // Where it is, for messages: a file's path, a database's address.
    virtual std::string Where() const = 0;
};

}  // namespace lv::store
