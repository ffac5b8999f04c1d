/*
 * Splits the text at line feeds and skips empty lines. Each remaining line is parsed as JSON
 * without exceptions, and every object becomes an entry. Any other line is reported with its
 * 1-based line number and skipped.
 */
#include "store/station_log_text.h"

namespace lv::store {

std::vector<StationEntry> ParseStationLog(std::string_view text, const std::string& where,
                                          const std::function<void(const std::string&)>& warn)
{
    std::vector<StationEntry> entries;
    size_t lineNumber = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        // A last line without a line feed ends at the end of the text. at then passes the size and
        // the loop stops.
        at = end + 1;
        // Empty lines are still counted, so the numbers in warnings match the file's own line
        // numbers.
        ++lineNumber;
        if (line.empty())
            continue;
        const Json parsed = Json::parse(line, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            if (warn)
                warn(where + " line " + std::to_string(lineNumber) + ": not a whole record (torn by a crash?), skipped");
            continue;
        }
        entries.push_back(StationEntryFromJson(parsed));
    }
    return entries;
}

}  // namespace lv::store
