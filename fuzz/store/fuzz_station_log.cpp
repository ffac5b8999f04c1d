// The station record's JSON lines as hostile text (a torn line, an edited file, another
// program's lines): read, filtered, written out in every form, and read again. A record read
// back from its own JSON lines is the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/station_log_query.h"
#include "store/station_log_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lv::store;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t warnings = 0;
    const std::vector<StationEntry> entries = ParseStationLog(text, "fuzz", [&](const std::string&) { ++warnings; });
    StationLogFilter filter;
    filter.since = "2026-12-18";
    filter.mac = "00-00-00-00-01-00";
    filter.address = "127.0.0.1";
    filter.op = "set-mac";
    for (const StationEntry& e : entries)
        (void)Matches(e, filter);
    (void)StationLogText(entries);
    (void)StationLogCsv(entries);
    (void)ParseSinceDate(std::string(text.substr(0, 40)));
    (void)ParseMacText(std::string(text.substr(0, 20)));

    const std::string lines = StationLogJsonLines(entries);
    size_t again = 0;
    const std::vector<StationEntry> reread = ParseStationLog(lines, "fuzz", [&](const std::string&) { ++again; });
    if (again != 0 || reread.size() != entries.size() || StationLogJsonLines(reread) != lines)
        std::abort();
    return 0;
}
