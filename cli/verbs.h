#pragma once
// The verbs of lumivane-cli: what each needs of its camera before it can work, how it checks
// its arguments, and its work, which runs as a job once the camera is that far.

#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "cli/camera_task.h"

namespace lv::cli {

enum class Needs {
    kStream,            // the stream handshake (identity, pictures)
    kControl,           // the control connection
    kControlAndHead,    // the control connection, and for a pan/tilt camera its head version
};

struct VerbSpec {
    std::string_view name;
    std::string_view usage;
    std::string_view summary;
    Needs needs;
    // A usage error for the verb's arguments (CliOptions::arguments), or an empty text.
    std::function<std::string(const CliOptions&)> check;
    // The work, on the camera's job thread: fills CameraWork::fields and returns an empty text,
    // or returns why the camera failed.
    std::function<std::string(CameraWork&)> run;
    // Set for a verb that takes no camera addresses and runs once on its own (discover): all of
    // its work, on the main thread, returning the exit status; `needs` and `run` are unused.
    std::function<int(const CliOptions&, std::FILE* out, std::FILE* err)> runAlone = nullptr;
};

// Every verb, in the order --help lists them.
std::span<const VerbSpec> Verbs();
const VerbSpec* FindVerb(std::string_view name);

// The verbs of each area: info, send, reboot, snapshot; discover.
std::span<const VerbSpec> CameraVerbs();
std::span<const VerbSpec> DiscoveryVerbs();

// The file a camera's output goes to: FILE with "{ip}" replaced by the address.
std::string FileForCamera(const std::string& pattern, const std::string& address);

}  // namespace lv::cli
