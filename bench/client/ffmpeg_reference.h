#pragma once
// The yardsticks for the client's CPU per frame: the ffmpeg tool decoding the same file on one
// thread and converting every picture to YUYV 4:2:2 with fast bilinear swscale, writing nothing;
// and the tool decoding alone, its pictures left in the stream's own format.
#include <string>

#include "process_meter.h"

namespace lv::bench {

struct Reference {
    bool ok = false;
    CpuTimes perFrame;   // seconds per frame
};

// CPU per frame of frames firstMeasured .. frames-1, the frames the client is measured on: a
// run over the whole file minus a run over its first frames, which also takes the tool's
// start-up and probing out. `paced` reads the input at its frame rate (-re), so the tool wakes
// for every frame as a live client does, with caches gone cold in between.
// `convert`: with the conversion to YUYV 4:2:2; without it, decoding alone.
Reference FfmpegReference(const std::string& path, int frames, int firstMeasured, bool paced, bool convert = true);

}  // namespace lv::bench
