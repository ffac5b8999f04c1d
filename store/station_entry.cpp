/*
 * Builds a station entry and turns it to JSON and back. NewStationEntry fills time, user and host
 * for this process. ToJson writes a fixed set of keys in a fixed order, since Json is
 * ordered_json. StationEntryFromJson reads them back through the Text helpers, which never throw
 * on a missing key or a value of the wrong type.
 */
#include "store/station_entry.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace lv::store {

namespace {

std::string Text(const Json& object, const char* key)
{
    const auto it = object.find(key);
    // A missing key or a non-string value reads as empty. Because get is never called on the wrong
    // type, a line from a newer program cannot throw here.
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string Text(const Json& object, const char* outer, const char* key)
{
    const auto it = object.find(outer);
    // Reads object[outer][key]. The result is empty when outer is missing or is not an object.
    return it != object.end() && it->is_object() ? Text(*it, key) : std::string();
}

std::string UserName()
{
    // The password database says who runs us even under sudo -u or runuser; $USER is the fallback.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return pw->pw_name;
    const char* user = std::getenv("USER");
    // Without a passwd entry and without $USER, the numeric effective uid stands in, e.g. "1000".
    return user ? user : std::to_string(::geteuid());
}

std::string HostName()
{
    char name[256] = {};
    // Passing one byte less than the buffer keeps the final byte zero, so the name stays
    // terminated even when gethostname truncates it. A failure gives an empty host.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

}  // namespace

Json StationEntry::ToJson() const
{
    Json line;
    line["time"] = time;
    line["program"] = program;
    line["version"] = version;
    line["user"] = user;
    line["host"] = host;
    line["address"] = address;
    // camera is always written, even with empty strings. unit gets only its non-empty keys, so an
    // unknown unit is written as "unit": {}.
    line["camera"] = {{"version", cameraVersion}, {"description", cameraDescription}};
    Json unit = Json::object();
    if (!unitMac.empty())
        unit["mac"] = unitMac;
    if (!unitLabel.empty())
        unit["label"] = unitLabel;
    line["unit"] = unit;
    line["op"] = op;
    line["outcome"] = outcome;
    // A details value that is not an object is written as {}, so readers can always iterate over
    // it.
    line["details"] = details.is_object() ? details : Json::object();
    return line;
}

StationEntry StationEntryFromJson(const Json& line)
{
    StationEntry e;
    if (!line.is_object())
        return e;
    e.time = Text(line, "time");
    e.program = Text(line, "program");
    e.version = Text(line, "version");
    e.user = Text(line, "user");
    e.host = Text(line, "host");
    e.address = Text(line, "address");
    e.cameraVersion = Text(line, "camera", "version");
    e.cameraDescription = Text(line, "camera", "description");
    e.unitMac = Text(line, "unit", "mac");
    e.unitLabel = Text(line, "unit", "label");
    e.op = Text(line, "op");
    e.outcome = Text(line, "outcome");
    if (const auto it = line.find("details"); it != line.end() && it->is_object())
        e.details = *it;
    return e;
}

std::string UtcNowIso8601()
{
    const auto now = std::chrono::system_clock::now();
    // The time is taken once in milliseconds and split: ms / 1000 whole seconds go through
    // gmtime_r, and ms % 1000 becomes the three-digit fraction. For example, 1234567 ms gives
    // second 1234 and ".567".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

StationEntry NewStationEntry(std::string program, std::string version)
{
    StationEntry e;
    e.time = UtcNowIso8601();
    e.program = std::move(program);
    e.version = std::move(version);
    e.user = UserName();
    e.host = HostName();
    return e;
}

}  // namespace lv::store
