#pragma once
// The command line of lumivane-cli: a verb (or a group and its verb, "ptz presets"), then the
// camera addresses and the verb's own arguments, with options anywhere after the verb
// ("info --json ADDRESS" and "info ADDRESS --json" are the same). Arguments are outside input: every one is checked, and a
// mistake is a usage error (exit status 2) that names it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lv::cli {

struct CliOptions {
    enum class Action { kRun, kHelp, kVersion, kUsageError };
    Action action = Action::kRun;
    std::string error;                    // kUsageError: what is wrong

    std::string verb;
    std::vector<std::string> addresses;   // dotted IPv4, in the order given
    std::vector<std::string> arguments;   // the verb's own, after the addresses
    std::map<std::string, std::string> verbValues;   // the verb's own options: "--group" -> "2"
    // The verb's own options again, each time one is given, in the order given, with their
    // values (empty for a flag): for a verb whose options are steps ("image --light on --light off").
    std::vector<std::pair<std::string, std::string>> verbSteps;

    bool json = false;                    // one JSON object per camera
    bool wait = false;                    // keep trying a camera that refuses until the time-out
    bool verbose = false;                 // the client's trace lines on standard error
    int timeoutMs = 10000;                // for each camera, from start to report
    bool timeoutGiven = false;            // by --timeout; else timeoutMs is the verb's default
    int waitMs = 3000;                    // discover: how long to listen for answers (--wait SECONDS)
    int param = 0;                        // send: the header's param field
    bool nextAddress = false;             // set-ip: the address after the camera's own
    std::optional<int32_t> macStep;       // set-mac: instead of ipcamera.ini's MACSTEP
    bool run = false;                     // dpc: drive the procedure to its end
    std::string reportDir;                // autosetup: where each camera's record goes
    std::string store;                    // set-mac, autosetup, log, store: the shared store's URL (--store)
    std::string unit;                     // the operator's label of the unit, for the station record (--unit)
    bool csv = false;                     // log: CSV instead of text
    bool fromIni = false;                 // store init: from this station's ipcamera.ini and record
    uint16_t streamPort = 9001;           // the camera's ports (simulated cameras may differ)
    uint16_t controlPort = 9000;
};

CliOptions ParseCliOptions(const std::vector<std::string>& args);

// The text of --help.
std::string CliUsage();

// Whether `text` is a dotted IPv4 address a camera can have (not 0.0.0.0).
bool IsCameraAddress(const std::string& text);

// A positive number of seconds, fractions allowed, at most a day, as milliseconds.
bool ParseSeconds(const std::string& text, int& milliseconds);
// A decimal number from low to high with nothing else in the text.
bool ParseInt(const std::string& text, int& value, int low, int high);

}  // namespace lv::cli
