#pragma once
// Test clips for the video decoder: made with the ffmpeg tool from lavfi sources, cut into one
// access unit per frame (the way the camera sends them), with the ffmpeg tool's own YUYV 4:2:2
// conversion of the same clip as the reference picture sequence.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lv::test {

using Bytes = std::vector<uint8_t>;

struct ClipRecipe {
    std::string name;      // file stem, unique within the clip folder
    int selector = 1;      // CVideoDecoder::kMpeg4 or kH264
    std::string source;    // lavfi graph, e.g. "color=c=red:s=320x240:r=25"
    int frames = 5;
    std::string encoder;   // ffmpeg encoder options, e.g. "-c:v libx264 -profile:v main -bf 0"
};

struct Clip {
    std::vector<Bytes> frames;   // one access unit each
    Bytes reference;             // the ffmpeg tool's yuyv422 frames, back to back
    int width = 0;
    int height = 0;
    size_t pictureBytes() const { return static_cast<size_t>(width) * static_cast<size_t>(height) * 2; }
    const uint8_t* referencePicture(size_t i) const { return reference.data() + i * pictureBytes(); }
    size_t referenceCount() const { return pictureBytes() ? reference.size() / pictureBytes() : 0; }
};

// A folder that lives as long as the object (removed afterwards unless keep is set).
class ClipFolder {
public:
    explicit ClipFolder(std::filesystem::path fixed = {});
    ~ClipFolder();
    ClipFolder(const ClipFolder&) = delete;
    ClipFolder& operator=(const ClipFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    bool m_remove = true;
};

// Runs "ffmpeg -nostdin -y -v error <args>"; true when it exits with status 0.
bool RunFfmpeg(const std::string& args);

Bytes ReadFileBytes(const std::filesystem::path& path);

// Cuts an elementary stream into access units with libavcodec's parser for the codec.
std::vector<Bytes> SplitAccessUnits(const Bytes& stream, int selector);

// Encodes the clip into `folder` (reusing files that are already there) and reads it back.
// With withReference, also asks the ffmpeg tool for its yuyv422 conversion (fast bilinear).
Clip MakeClip(const std::filesystem::path& folder, const ClipRecipe& recipe, bool withReference = true);

// The elementary-stream path MakeClip writes for a recipe.
std::filesystem::path ClipPath(const std::filesystem::path& folder, const ClipRecipe& recipe);

// The bytes of a key frame that come before its first picture data: the H.264 parameter sets
// (everything ahead of the first slice) or the MPEG-4 headers ahead of the first VOP.
Bytes HeadersOnly(const Bytes& keyFrame, int selector);

}  // namespace lv::test
