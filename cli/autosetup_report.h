#pragma once
// The factory auto-setup's record of one camera, as lumivane-cli keeps it: the camera's
// identity and MAC address, the flags, each measured picture's level and the ratios, the result
// lines and the verdict, the steps' timings; written as JSON beside the measured pictures as
// PNG, for the station's records.

#include <chrono>
#include <optional>
#include <string>

#include "cli/camera_task.h"
#include "ops/auto_setup_sequence.h"

namespace lv::cli {

struct AutoSetupRun {
    std::string address;
    std::optional<IdentityEvent> identity;
    AutoSetupFlags flags;
    std::optional<std::string> mac;   // "00-00-..." when the camera took a new one
    std::chrono::system_clock::time_point started;
    bool passed = false;
};

Json AutoSetupRecord(const AutoSetupRun& run, const AutoSetupResult& result);

// Writes each kept picture as "<base>-<name>.png" and the record as "<base>.json" into `dir`
// (made when missing), with a base name of the address and the start time that no file there
// has yet. Returns the record's path, or nothing and `error`.
std::optional<std::string> WriteAutoSetupReport(const std::string& dir, const AutoSetupRun& run,
                                                const AutoSetupResult& result, std::string& error);

}  // namespace lv::cli
