/*
 * Turns one camera's auto-setup run and its result into a JSON record and writes that record, with
 * PNG copies of the kept pictures, into a report folder. AutoSetupRecord builds an ordered object:
 * identity, MAC address, flags, each picture's level, the four levels, ratios, result lines,
 * verdict and step timings. Absent or non-finite numbers become null, so every key is written.
 * WriteAutoSetupReport makes the folder, claims a record file name no file has yet, writes the
 * pictures and adds their names to the record, then writes the record. On any failure it removes
 * the record file and hands back the error.
 */
#include "cli/autosetup_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/write_all.h"
#include "video/png_file.h"

namespace lv::cli {

namespace {

namespace fs = std::filesystem;

// UTC, in the form `format` gives.
std::string TimeText(std::chrono::system_clock::time_point when, const char* format)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    // strftime returns 0 when the text does not fit in 32 bytes, and the time is then written as
    // an empty string.
    return std::strftime(text, sizeof text, format, &utc) ? text : "";
}

// An absent level is written as null, so the key is always present.
Json Number(const std::optional<int32_t>& value) { return value ? Json(*value) : Json(nullptr); }

// JSON has no infinity: a change against a level of 0 is written as null.
Json Ratio(const std::optional<double>& value)
{
    // NaN is refused by the same check, so it is written as null too.
    return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

Json Camera(const std::optional<IdentityEvent>& identity)
{
    // Without an identity event the whole "camera" value is null.
    if (!identity)
        return nullptr;
    Json camera = Json::object();
    camera["version"] = identity->identity.version;
    camera["description"] = identity->identity.description;
    camera["width"] = identity->width;
    camera["height"] = identity->height;
    // Any camera not flagged H.264 is reported as MPEG-4.
    camera["codec"] = identity->h264 ? "H.264" : "MPEG-4";
    camera["ir_cut"] = identity->identity.caps.irCut;
    camera["ir_led"] = identity->identity.caps.irLed;
    return camera;
}

// Creates `path` only if no file has that name yet.
int CreateNew(const fs::path& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); }

}  // namespace

Json AutoSetupRecord(const AutoSetupRun& run, const AutoSetupResult& result)
{
    Json record = Json::object();
    record["address"] = run.address;
    record["started"] = TimeText(run.started, "%Y-%m-%dT%H:%M:%SZ");
    record["camera"] = Camera(run.identity);
    // Null when the camera took no new MAC address.
    record["mac"] = run.mac ? Json(*run.mac) : Json(nullptr);
    record["flags"] = {{"mac", run.flags.mac},
                       {"ir", run.flags.ir},
                       {"light_on", run.flags.lightOn},
                       {"ir_switch_mode", run.flags.irSwitchMode}};

    Json measured = Json::object();
    for (const MeasuredPicture& p : result.pictures)
        measured[p.name] = {{"value", p.value}, {"width", p.width}, {"height", p.height}, {"at_ms", p.atMs}};
    record["measurements"] = measured;
    record["r0"] = Number(result.r0);
    record["r1"] = Number(result.r1);
    record["l0"] = Number(result.l0);
    record["l1"] = Number(result.l1);
    record["threshold"] = kAutoSetupThreshold;
    record["ir_red_change"] = Ratio(result.irChange);
    std::optional<double> lightGain;
    if (result.l0 && result.l1)
        lightGain = (static_cast<double>(*result.l0) - *result.l1) / *result.l1;
    record["light_gain"] = Ratio(lightGain);
    record["filter_in_for_lights"] = result.filterIn ? Json(*result.filterIn) : Json(nullptr);

    // Always four lines in the order mac, IR, light, switch; empty lines are kept, so each
    // position keeps its meaning.
    record["lines"] = {result.macLine, result.irLine, result.lightLine, result.switchLine};
    record["caption"] = result.Caption();
    record["verdict"] = run.passed ? "pass" : "fail";
    Json steps = Json::array();
    for (const StepTiming& s : result.steps)
        steps.push_back({{"step", s.step}, {"start_ms", s.startMs}, {"end_ms", s.endMs}});
    record["steps"] = steps;
    record["total_ms"] = result.totalMs;
    return record;
}

std::optional<std::string> WriteAutoSetupReport(const std::string& dir, const AutoSetupRun& run,
                                                const AutoSetupResult& result, std::string& error)
{
    std::error_code ec;
    // An existing folder is not an error; only a failure to make it stops the write.
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot make the report folder " + dir + ": " + ec.message();
        return std::nullopt;
    }
    // The record's file claims the base name; a second run of the same address within the
    // same second gets "-2", and so on.
    const std::string stem = "autosetup-" + run.address + "-" + TimeText(run.started, "%Y%m%d-%H%M%S");
    std::string base;
    fs::path recordPath;
    int fd = -1;
    // Tries the stem, then stem-2, stem-3, and so on until an exclusive create succeeds; O_EXCL
    // keeps two runs from claiming the same name.
    for (int n = 1; fd < 0; ++n) {
        base = n == 1 ? stem : stem + "-" + std::to_string(n);
        recordPath = fs::path(dir) / (base + ".json");
        fd = CreateNew(recordPath);
        // Any failure other than the name already existing ends the search at once, and so does
        // reaching 1000 tries.
        if (fd < 0 && (errno != EEXIST || n >= 1000)) {
            error = "cannot write " + recordPath.string() + ": " + std::strerror(errno);
            return std::nullopt;
        }
    }

    Json record = AutoSetupRecord(run, result);
    for (const MeasuredPicture& p : result.pictures) {
        // Pictures kept without raw YUYV data get no PNG and no "picture" key.
        if (p.yuyv.empty())
            continue;
        const std::string file = base + "-" + p.name + ".png";
        // A failed PNG aborts the whole report; the claimed record file is closed and removed.
        if (std::string why = WritePngFromYuyv((fs::path(dir) / file).string(), p.yuyv.data(), p.width, p.height);
            !why.empty()) {
            error = why;
            ::close(fd);
            fs::remove(recordPath, ec);
            return std::nullopt;
        }
        // The file name alone, relative to the report folder, is stored beside the record.
        record["measurements"][p.name]["picture"] = file;
    }
    // The descriptor is closed even when the write failed; either failure removes the record file.
    const bool written = WriteAll(fd, record.dump(2) + "\n");
    if (::close(fd) != 0 || !written) {
        error = "cannot write " + recordPath.string();
        fs::remove(recordPath, ec);
        return std::nullopt;
    }
    return recordPath.string();
}

}  // namespace lv::cli
