#pragma once
// The 1080p streams that the loopback camera sends: encoded once by the ffmpeg tool from a
// noisy test pattern (cached between runs), cut into one access unit per frame, each put behind
// the camera's 16-byte frame header the way a DM365 camera sends its video.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "stream/wire.h"
#include "video_clips.h"

namespace lv::bench {

inline constexpr int kWidth = 1920;
inline constexpr int kHeight = 1080;
inline constexpr int kFramesPerSecond = 25;
inline constexpr int kGop = 25;   // one key frame a second, as the cameras send by default

struct StreamRecipe {
    std::string tag;           // "h264" or "mpeg4"
    test::ClipRecipe clip;     // what the ffmpeg tool encodes
    bool h264 = true;
};

// The recipe of a stream of `frames` pictures; the tag is "h264" or "mpeg4", anything else
// gives an empty tag.
StreamRecipe RecipeFor(const std::string& tag, int frames);

// The elementary-stream file of a recipe inside `folder` (what the ffmpeg reference reads).
std::filesystem::path StreamFile(const std::filesystem::path& folder, const StreamRecipe& recipe);

// Whether an access unit is one that decoding can start from: an H.264 IDR slice, an MPEG-4
// intra VOP.
bool IsKeyFrame(const test::Bytes& unit, bool h264);

// The camera's bytes for one video frame: the frame header (bit 7 of the kind byte set on frames
// decoding cannot start from) followed by the access unit.
test::Bytes WireFrame(const test::Bytes& unit, bool h264);

// The camera's 16-byte hello for a 1920 x 1080 box camera with IR-cut (type 21: no preamble).
std::array<uint8_t, kStreamHelloSize> BenchHello(bool h264);

}  // namespace lv::bench
