/*
 * Measures the ffmpeg tool's CPU per frame over the measured frames by running it twice, over the
 * whole file and over only its first frames, and subtracting. RunTool builds each command line and
 * hands it to RunAndMeasure; FfmpegReference stays not ok if either run fails or the difference is
 * not positive.
 */
#include "ffmpeg_reference.h"

#include <vector>

namespace lv::bench {

namespace {
ChildRun RunTool(const std::string& path, int limit, bool paced, bool convert)
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-threads", "1"};
    if (paced)
        argv.push_back("-re");
    for (const char* a : {"-i", path.c_str(), "-filter_threads", "1"})
        argv.push_back(a);
    // A limit of 0 adds no -frames:v, so the tool runs to the end of the file.
    if (limit > 0) {
        argv.push_back("-frames:v");
        argv.push_back(std::to_string(limit));
    }
    // Without -pix_fmt the null output takes the decoder's pictures as they are: no conversion.
    if (convert) {
        for (const char* a : {"-pix_fmt", "yuyv422", "-sws_flags", "fast_bilinear"})
            argv.push_back(a);
    }
    for (const char* a : {"-f", "null", "-"})
        argv.push_back(a);
    return RunAndMeasure(argv);
}
}  // namespace

Reference FfmpegReference(const std::string& path, int frames, int firstMeasured, bool paced, bool convert)
{
    Reference reference;
    if (frames <= firstMeasured)
        return reference;
    const ChildRun whole = RunTool(path, 0, paced, convert);
    const ChildRun head = RunTool(path, firstMeasured, paced, convert);
    if (!whole.ok || !head.ok)
        return reference;
    const CpuTimes measured = whole.cpu - head.cpu;
    // With 250 frames and firstMeasured 25, the difference is divided by 225.
    reference.perFrame = {measured.user / (frames - firstMeasured), measured.sys / (frames - firstMeasured)};
    reference.ok = reference.perFrame.total() > 0;
    return reference;
}

}  // namespace lv::bench
