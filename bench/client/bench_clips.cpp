/*
 * Builds each codec's stream recipe and finds its file. It also turns an access unit into the
 * camera's bytes: IsKeyFrame scans the unit's start codes to decide the not-decodable bit of the
 * frame header that WireFrame puts before the unit. BenchHello gives the matching stream hello.
 */
#include "bench_clips.h"

#include <cstring>

namespace lv::bench {

namespace {
// Sensor-like noise that changes every frame, so that no macroblock is a free skip; the rates
// are what the cameras send at 1080p25.
constexpr const char* kSource = "testsrc2=s=1920x1080:r=25,noise=alls=4:allf=t";
// -g 25, -keyint_min 25 and -sc_threshold 0 give a key frame every 25 frames with no scene-cut
// extras, and -bf 0 gives no B-frames, matching kGop.
constexpr const char* kH264Encoder =
    "-c:v libx264 -preset veryfast -profile:v main -bf 0 -g 25 -keyint_min 25 -sc_threshold 0 "
    "-b:v 4M -maxrate 4M -bufsize 4M";
constexpr const char* kMpeg4Encoder = "-c:v mpeg4 -g 25 -bf 0 -b:v 6M";
}  // namespace

StreamRecipe RecipeFor(const std::string& tag, int frames)
{
    StreamRecipe recipe;
    const std::string count = std::to_string(frames);
    // The frame count is part of the clip name, so recipes of different lengths name different
    // clips.
    if (tag == "h264") {
        recipe.tag = tag;
        recipe.h264 = true;
        recipe.clip = {"client_h264_main_1080p_" + count, 1, kSource, frames, kH264Encoder};
    } else if (tag == "mpeg4") {
        recipe.tag = tag;
        recipe.h264 = false;
        recipe.clip = {"client_mpeg4_1080p_" + count, 0, kSource, frames, kMpeg4Encoder};
    }
    return recipe;
}

std::filesystem::path StreamFile(const std::filesystem::path& folder, const StreamRecipe& recipe)
{
    return test::ClipPath(folder, recipe.clip);
}

bool IsKeyFrame(const test::Bytes& unit, bool h264)
{
    // Stops four bytes short so that unit[i + 4] can be read; a unit under five bytes is never a
    // key frame.
    for (size_t i = 0; i + 4 < unit.size(); ++i) {
        if (unit[i] != 0 || unit[i + 1] != 0 || unit[i + 2] != 1)
            continue;
        const uint8_t code = unit[i + 3];
        if (h264) {
            const int nalType = code & 0x1F;
            if (nalType == 5)
                return true;
            if (nalType == 1)
                return false;   // the first slice decides
        } else if (code == 0xB6) {
            return (unit[i + 4] >> 6) == 0;   // vop_coding_type 0: intra
        }
    }
    return false;
}

test::Bytes WireFrame(const test::Bytes& unit, bool h264)
{
    FrameHeader header;
    header.kindByte = static_cast<uint8_t>(kMediaVideo | (IsKeyFrame(unit, h264) ? 0 : kNotDecodableBit));
    header.length = static_cast<uint32_t>(unit.size());
    const auto head = BuildFrameHeader(header);
    test::Bytes wire(head.size() + unit.size());
    std::memcpy(wire.data(), head.data(), head.size());
    // An empty unit yields the header alone, with length 0.
    if (!unit.empty())
        std::memcpy(wire.data() + head.size(), unit.data(), unit.size());
    return wire;
}

std::array<uint8_t, kStreamHelloSize> BenchHello(bool h264)
{
    StreamHello hello;
    hello.identity = {8, 4, 21, 1};   // DM365 release, MT9M034, box camera with IR-cut
    hello.width = kWidth;
    hello.height = kHeight;
    hello.flags = h264 ? kHelloH264Bits : 0;
    return BuildStreamHello(hello);
}

}  // namespace lv::bench
