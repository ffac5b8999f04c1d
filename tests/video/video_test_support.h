#pragma once
// Shared pieces of the video decoder tests: the clips every test uses (made once per test
// program), colour checks on YUYV pictures, and stdout capture for trace lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "video/video_decoder.h"
#include "video_clips.h"

namespace lv::test {

inline constexpr int kClipWidth = 320;
inline constexpr int kClipHeight = 240;

inline const std::string kH264Baseline = "-c:v libx264 -profile:v baseline";
// The camera's encoder sends no B-frames, in either profile.
inline const std::string kH264Main = "-c:v libx264 -profile:v main -bf 0";
inline const std::string kMpeg4 = "-c:v mpeg4 -q:v 2";

inline std::string SizedSource(const std::string& graph, int width = kClipWidth, int height = kClipHeight)
{
    return graph + (graph.find('=') == std::string::npos ? "=s=" : ":s=") + std::to_string(width) + "x" + std::to_string(height) + ":r=25";
}

// Clips live in one folder per test program, made on first use and removed at exit.
inline const Clip& SharedClip(const ClipRecipe& recipe)
{
    static ClipFolder folder;
    static std::map<std::string, std::unique_ptr<Clip>> clips;
    auto& slot = clips[recipe.name];
    if (!slot)
        slot = std::make_unique<Clip>(MakeClip(folder.path(), recipe));
    return *slot;
}

inline const Clip& SolidClip(const std::string& colour, int selector, const std::string& encoder,
                             const std::string& tag, int width = kClipWidth, int height = kClipHeight)
{
    return SharedClip({colour + "_" + tag + "_" + std::to_string(width) + "x" + std::to_string(height), selector,
                       SizedSource("color=c=" + colour, width, height), 3, encoder});
}

inline const Clip& RedH264()
{
    return SolidClip("red", CVideoDecoder::kH264, kH264Main, "main");
}

inline const Clip& RedMpeg4()
{
    return SolidClip("red", CVideoDecoder::kMpeg4, kMpeg4, "mpeg4");
}

struct Yuv {
    int y, u, v;
};

// The largest distance of any sample of a YUYV picture from one colour.
inline int MaxDistanceFrom(const uint8_t* picture, size_t bytes, Yuv colour)
{
    int worst = 0;
    for (size_t i = 0; i + 3 < bytes; i += 4) {
        worst = std::max({worst, std::abs(picture[i] - colour.y), std::abs(picture[i + 1] - colour.u),
                          std::abs(picture[i + 2] - colour.y), std::abs(picture[i + 3] - colour.v)});
    }
    return worst;
}

// The same, row by row, for pictures of odd width (whose rows end in half a pair).
inline int MaxDistanceInRows(const uint8_t* picture, int width, int height, Yuv colour)
{
    int worst = 0;
    for (int row = 0; row < height; ++row)
        worst = std::max(worst, MaxDistanceFrom(picture + static_cast<size_t>(row) * width * 2,
                                                static_cast<size_t>(width / 2) * 4, colour));
    return worst;
}

inline int MaxDifference(const uint8_t* a, const uint8_t* b, size_t bytes)
{
    int worst = 0;
    for (size_t i = 0; i < bytes; ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// Runs `body` and returns what it wrote to standard output (the trace lines).
template <typename Body>
std::string TraceOf(Body&& body)
{
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

inline constexpr uint8_t kUntouched = 0xA5;

// A frame that the decoder accepts but that completes no picture. H.264: an end-of-sequence NAL
// unit alone. MPEG-4: the stream headers and a "not coded" VOP, whose header is the clip's second
// VOP with the vop_coded bit cleared (the ffmpeg tool's encoder at 25 frames per second writes a
// 5-bit time increment, so that bit is bit 5 of the second byte after the start code).
inline Bytes NoPictureFrame(const Clip& clip, int selector)
{
    if (selector == CVideoDecoder::kH264)
        return {0, 0, 0, 1, 0x0A};
    Bytes frame = HeadersOnly(clip.frames[0], selector);
    const Bytes& vop = clip.frames[1];
    const Bytes notCoded = {0, 0, 1, 0xB6, vop[4], static_cast<uint8_t>((vop[5] & 0xC0) | 0x0F)};
    frame.insert(frame.end(), notCoded.begin(), notCoded.end());
    return frame;
}

}  // namespace lv::test
