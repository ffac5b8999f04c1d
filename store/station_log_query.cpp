/*
 * Filters station entries and writes them out as text, JSON lines or CSV. ParseSinceDate and
 * ParseMacText bring user input into the record's own spelling, so Matches can compare entries by
 * plain string operations. Each of the three writers gives one line or row per entry, in the order
 * given.
 */
#include "store/station_log_query.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace lv::store {

namespace {

std::string DetailText(const StationEntry& entry, const char* key)
{
    const auto it = entry.details.find(key);
    return it != entry.details.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string CsvField(const std::string& text)
{
    // Only fields holding a comma, a quote, a CR or an LF are quoted, and inner quotes are
    // doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string ValueText(const Json& value)
{
    std::string text = value.is_string() ? value.get<std::string>()
                                          : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A value that is empty or holds a space is written as a quoted JSON string, so key=value
    // pairs can still be split at spaces. For example, a label A 1 prints as unit="A 1", a number
    // 42 stays 42, and an object prints as compact JSON.
    if (text.empty() || text.find(' ') != std::string::npos)
        text = Json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return text;
}

}  // namespace

std::optional<std::string> ParseSinceDate(const std::string& text)
{
    static const std::regex day(R"(\d{4}-\d{2}-\d{2})");
    static const std::regex dayAndTime(R"((\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}(:\d{2}(\.\d{1,3})?)?)Z?)");
    std::smatch m;
    if (std::regex_match(text, day))
        return text;
    if (std::regex_match(text, m, dayAndTime))
        return m[1].str() + "T" + m[2].str();
    return std::nullopt;
}

std::optional<std::string> ParseMacText(const std::string& text)
{
    static const std::regex mac(R"([0-9A-Fa-f]{2}([-:][0-9A-Fa-f]{2}){5})");
    if (!std::regex_match(text, mac))
        return std::nullopt;
    std::string out = text;
    for (char& c : out)
        c = c == ':' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool Matches(const StationEntry& entry, const StationLogFilter& filter)
{
    // Times are ISO 8601 in UTC with fixed fields, so their text sorts as they do.
    if (!filter.since.empty() && entry.time.compare(0, filter.since.size(), filter.since) < 0)
        return false;
    if (!filter.op.empty() && entry.op != filter.op)
        return false;
    if (!filter.mac.empty()) {
        // Both the unit's MAC before the operation and the MAC given in details are normalised, so
        // either spelling in the record matches. filter.mac is compared as it stands, so it must
        // already be in the normalised form.
        const std::optional<std::string> before = ParseMacText(entry.unitMac);
        const std::optional<std::string> given = ParseMacText(DetailText(entry, "mac"));
        if (before != filter.mac && given != filter.mac)
            return false;
    }
    // The address matches either the address the program reached or the "ip" value in details,
    // compared exactly.
    if (!filter.address.empty() && entry.address != filter.address && DetailText(entry, "ip") != filter.address)
        return false;
    return true;
}

std::string StationLogText(const std::vector<StationEntry>& entries)
{
    std::string out;
    for (const StationEntry& e : entries) {
        std::string line = e.time + " " + e.op + " " + e.address + " " + e.outcome;
        if (!e.unitLabel.empty())
            line += " unit=" + ValueText(e.unitLabel);
        if (!e.unitMac.empty())
            line += " unit_mac=" + e.unitMac;
        // details print in their stored key order, because Json is an ordered_json.
        for (const auto& [key, value] : e.details.items())
            line += " " + key + "=" + ValueText(value);
        out += line + "\n";
    }
    return out;
}

std::string StationLogJsonLines(const std::vector<StationEntry>& entries)
{
    std::string out;
    for (const StationEntry& e : entries)
        out += e.ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return out;
}

std::string StationLogCsv(const std::vector<StationEntry>& entries)
{
    // CRLF row ends, as RFC 4180 uses.
    std::string out =
        "time,program,version,user,host,address,camera_version,camera_description,unit_mac,unit_label,op,outcome,"
        "details\r\n";
    for (const StationEntry& e : entries) {
        const std::string fields[] = {e.time,          e.program,          e.version,
                                      e.user,          e.host,             e.address,
                                      e.cameraVersion, e.cameraDescription, e.unitMac,
                                      e.unitLabel,     e.op,               e.outcome,
                                      e.details.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
        std::string row;
        for (const std::string& f : fields)
            row += (row.empty() && &f == &fields[0] ? "" : ",") + CsvField(f);
        out += row + "\r\n";
    }
    return out;
}

}  // namespace lv::store
