// The camera's frames as hostile input to a recording: arbitrary bytes as key frames and as the
// frames behind them (the file's stream headers are taken from the first key frame by
// libavcodec's extract_extradata filter), or laid over a valid key frame; into Matroska or MP4,
// with sizes and codec changes the stream may bring.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "base/trace.h"
#include "seed_frames.h"
#include "video/recording_file.h"

namespace {

struct Input {
    std::span<const uint8_t> bytes;
    uint8_t take8()
    {
        if (bytes.empty())
            return 0;
        const uint8_t b = bytes[0];
        bytes = bytes.subspan(1);
        return b;
    }
    std::span<const uint8_t> takeFrame()
    {
        const size_t length = take8() | static_cast<size_t>(take8() & 0x3F) << 8;
        const size_t n = std::min(length, bytes.size());
        auto frame = bytes.first(n);
        bytes = bytes.subspan(n);
        return frame;
    }
};

// Each frame in a buffer of its exact size, so reads past its end are caught.
void Write(lv::RecordingFile& file, std::span<const uint8_t> bytes, bool key, int codec, int width, int height,
           int64_t at)
{
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    copy.shrink_to_fit();
    file.Write({copy.data(), copy.size(), key, codec, width, height, at});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/lumivane-fuzz-recording-" + std::to_string(::getpid());
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        lv::SetTraceStream(nullptr);
        return true;
    }();
    (void)quiet;

    Input in{{data, size}};
    const uint8_t control = in.take8();
    const int codec = control & 1;   // 1 H.264, 0 MPEG-4
    const bool mp4 = control & 2;
    const bool overlayKey = control & 4;
    const int width = 1 + in.take8() * 8;
    const int height = 1 + in.take8() * 8;
    {
        lv::RecordingFile file;
        if (!file.Open(path + (mp4 ? ".mp4" : ".mkv")).empty())
            return 0;
        const std::span<const uint8_t> key =
            codec ? std::span<const uint8_t>(lv::fuzz::kH264KeyFrame) : std::span<const uint8_t>(lv::fuzz::kMpeg4KeyFrame);
        int64_t at = 1'000'000'000;
        if (overlayKey) {
            std::vector<uint8_t> damaged(key.begin(), key.end());
            const auto over = in.takeFrame();
            for (size_t i = 0; i < over.size(); ++i)
                damaged[i % damaged.size()] ^= over[i];
            Write(file, damaged, true, codec, width, height, at);
        }
        for (int frames = 0; !in.bytes.empty() && frames < 16; ++frames) {
            const uint8_t flags = in.take8();
            at += (flags & 0x40) ? -40'000'000 : 40'000'000;   // arrival times that go back too
            // Now and then another size or codec, as a reconnection to another camera brings.
            const bool changed = (flags & 0x30) == 0x30;
            Write(file, in.takeFrame(), flags & 1, changed ? 1 - codec : codec, changed ? width + 2 : width, height, at);
        }
        file.Finish();
    }
    std::remove((path + ".mp4").c_str());
    std::remove((path + ".mkv").c_str());
    return 0;
}
