#pragma once
// One line of the station record: an operation that changed a camera (a new address, a MAC,
// firmware, the auto-setup, the dead-pixel procedure, a restart), who ran it where, on which
// unit, and how it ended. Factory operators trace recalls and returns through it, so every
// field is plain text or numbers and the line stands on its own.

#include <string>

#include <nlohmann/json.hpp>

namespace lv::store {

using Json = nlohmann::ordered_json;

struct StationEntry {
    std::string time;          // UTC, ISO 8601 with milliseconds: "2026-12-18T04:30:00.123Z"
    std::string program;       // "lumivane-cli", "lumivane"
    std::string version;       // the program's version, "8.3.0.8"
    std::string user;          // who ran it
    std::string host;          // on which station
    std::string address;       // the camera's IP address as the program reached it
    std::string cameraVersion;       // the camera's identity: version text and description,
    std::string cameraDescription;   // empty when the stream never said
    std::string unitMac;       // the unit's MAC before the operation, where known ("00-00-12-34-56-78")
    std::string unitLabel;     // the operator's label for the unit (a scanned serial number)
    std::string op;            // "set-mac", "set-ip", "upgrade", "upgrade-head", "autosetup", "dpc", "reboot"
    std::string outcome;       // "ok" or "failed"
    Json details = Json::object();   // what the operation adds: the MAC given, the file's SHA-256, ...

    Json ToJson() const;
};

// Reads a line's object back; fields that are missing or of another type read as empty, so
// a line from a newer program still shows what this one knows.
StationEntry StationEntryFromJson(const Json& line);

// Now, as StationEntry::time spells it.
std::string UtcNowIso8601();

// The entry's time, user and host filled in for this process, and its program and version.
StationEntry NewStationEntry(std::string program, std::string version);

}  // namespace lv::store
