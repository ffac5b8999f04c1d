#pragma once
// What ffprobe reads from a media file: the first video stream's codec, size, decoded frame
// count and declared frame rate, the file's duration, whether its first frame is a key frame,
// its packets' times, and what ffprobe complained about. The way a player would see a recording.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "run_process.h"

namespace lv::test {

struct MediaProbe {
    bool ran = false;          // ffprobe ran and found a video stream
    std::string codec;         // "h264", "mpeg4"
    int width = 0;
    int height = 0;
    long frames = -1;          // frames decoded from the whole file
    double duration = -1;      // seconds, from the container
    double frameRate = -1;     // the stream's avg_frame_rate, frames per second; 0 when it has none
    bool firstIsKey = false;
    std::string errors;        // ffprobe's standard error at level "error"
};

inline std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// "30000/1001" as a number; 0 for "0/0" and anything that is not a rate.
inline double RateOf(const std::string& text)
{
    const size_t slash = text.find('/');
    const double num = std::atof(text.c_str());
    const double den = slash == std::string::npos ? 1 : std::atof(text.c_str() + slash + 1);
    return den > 0 ? num / den : 0;
}

// The presentation times (seconds) of the first video stream's packets, in file order.
inline std::vector<double> PacketTimes(const std::string& file)
{
    std::vector<double> times;
    const std::string ffprobe = FindOnPath("ffprobe");
    if (ffprobe.empty())
        return times;
    const ProcessRun run = RunProcess(ffprobe, {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                "packet=pts_time", "-of", "csv=p=0", file});
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "N/A")
            times.push_back(std::atof(line.c_str()));
    return times;
}

// Frames per second that packet times tell, first to last; 0 for fewer than two.
inline double RateOfTimes(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    if (times.size() < 2 || times.back() <= times.front())
        return 0;
    return static_cast<double>(times.size() - 1) / (times.back() - times.front());
}

inline MediaProbe ProbeMedia(const std::string& file)
{
    MediaProbe probe;
    const std::string ffprobe = FindOnPath("ffprobe");
    if (ffprobe.empty())
        return probe;
    const ProcessRun run = RunProcess(
        ffprobe, {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                  "stream=codec_name,width,height,nb_read_frames,avg_frame_rate:format=duration", "-of", "default=noprint_wrappers=1",
                  file});
    probe.errors = run.err;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "codec_name")
            probe.codec = value;
        else if (key == "width")
            probe.width = std::atoi(value.c_str());
        else if (key == "height")
            probe.height = std::atoi(value.c_str());
        else if (key == "nb_read_frames")
            probe.frames = std::atol(value.c_str());
        else if (key == "duration" && value != "N/A")
            probe.duration = std::atof(value.c_str());
        else if (key == "avg_frame_rate")
            probe.frameRate = RateOf(value);
    }
    const ProcessRun first = RunProcess(ffprobe, {"-v", "error", "-select_streams", "v:0", "-read_intervals", "%+#1",
                                                  "-show_entries", "frame=key_frame", "-of", "csv=p=0", file});
    probe.firstIsKey = first.out.rfind("1", 0) == 0;
    probe.ran = run.exitCode == 0 && !probe.codec.empty();
    return probe;
}

}  // namespace lv::test
