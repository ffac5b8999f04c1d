/*
 * Builds test clips: the ffmpeg tool encodes a lavfi source into a raw elementary stream in a
 * folder, and an existing stream or reference file is reused rather than encoded again. MakeClip
 * then cuts the stream into access units with libavcodec's parser and reads the size from the
 * source graph. It can also add the tool's yuyv422 conversion as a reference. ClipFolder provides
 * the folder, and HeadersOnly cuts a key frame down to the bytes ahead of its first picture.
 */
#include "video_clips.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace lv::test {

// A non-empty fixed path is created if missing and kept after destruction; an empty one gets a
// fresh unique folder under /tmp, which the destructor removes.
ClipFolder::ClipFolder(std::filesystem::path fixed)
{
    if (!fixed.empty()) {
        m_path = std::move(fixed);
        m_remove = false;
        std::filesystem::create_directories(m_path);
        return;
    }
    char tmpl[] = "/tmp/lumivane-clips-XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

ClipFolder::~ClipFolder()
{
    if (m_remove) {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
}

bool RunFfmpeg(const std::string& args)
{
    // The command runs through the shell, so callers quote paths themselves, as MakeClip does; any
    // nonzero status, the shell's own failure included, gives false.
    const std::string command = "ffmpeg -nostdin -y -hide_banner -v error " + args;
    return std::system(command.c_str()) == 0;
}

Bytes ReadFileBytes(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Bytes> SplitAccessUnits(const Bytes& stream, int selector)
{
    // Selector 1 parses as H.264; every other value parses as MPEG-4.
    const AVCodecID id = selector == 1 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4;
    std::vector<Bytes> units;
    AVCodecParserContext* parser = av_parser_init(id);
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(id));
    if (!parser || !context)
        throw std::runtime_error("no parser");
    // The parser may read past the end of its input, so the copy carries the zeroed padding
    // libavcodec asks for, while left still counts only the real bytes.
    Bytes padded(stream);
    padded.resize(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    const uint8_t* p = padded.data();
    int left = static_cast<int>(stream.size());
    for (;;) {
        uint8_t* out = nullptr;
        int outSize = 0;
        // Once the input is used up, a null pointer with size 0 flushes the parser so the last
        // access unit comes out; the loop ends at the first flush call that yields nothing.
        const int used = av_parser_parse2(parser, context, &out, &outSize, left > 0 ? p : nullptr, left,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (outSize > 0)
            units.emplace_back(out, out + outSize);
        if (left == 0 && outSize == 0)
            break;
        if (used > 0) {
            p += used;
            left -= used;
        }
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
    return units;
}

std::filesystem::path ClipPath(const std::filesystem::path& folder, const ClipRecipe& recipe)
{
    return folder / (recipe.name + (recipe.selector == 1 ? ".h264" : ".m4v"));
}

Clip MakeClip(const std::filesystem::path& folder, const ClipRecipe& recipe, bool withReference)
{
    const auto stream = ClipPath(folder, recipe);
    if (!std::filesystem::exists(stream)) {
        // Encoding goes into a .part file that is renamed only on success, so an interrupted run
        // leaves no half-written stream to be reused later.
        const auto partial = stream.string() + ".part";
        const std::string format = recipe.selector == 1 ? "h264" : "m4v";
        if (!RunFfmpeg("-f lavfi -i \"" + recipe.source + "\" -frames:v " + std::to_string(recipe.frames) +
                       " -pix_fmt yuv420p " + recipe.encoder + " -f " + format + " \"" + partial + "\""))
            throw std::runtime_error("ffmpeg could not encode " + recipe.name);
        std::filesystem::rename(partial, stream);
    }
    Clip clip;
    clip.frames = SplitAccessUnits(ReadFileBytes(stream), recipe.selector);

    // The size is the graph's "s=WxH" option, the first option or a later one.
    for (const char* key : {"=s=", ":s="}) {
        // The size starts 3 characters after the key: in "color=c=red:s=320x240:r=25" the ":s="
        // match reads 320 and 240. With neither key present, width and height stay 0.
        if (const auto at = recipe.source.find(key); at != std::string::npos)
            std::sscanf(recipe.source.c_str() + at + 3, "%dx%d", &clip.width, &clip.height);
    }
    if (withReference) {
        const auto reference = folder / (recipe.name + ".yuyv");
        if (!std::filesystem::exists(reference)) {
            const auto partial = reference.string() + ".part";
            // One filter thread: the tool's scaler cuts the picture into a slice per thread and
            // takes the chroma rows at a slice's edge differently (on 15 cores every 16th row of
            // 240 differs), while the client converts the whole picture in one call.
            if (!RunFfmpeg("-threads 1 -filter_threads 1 -i \"" + stream.string() +
                           "\" -fps_mode passthrough -pix_fmt yuyv422 -sws_flags fast_bilinear -f rawvideo \"" +
                           partial + "\""))
                throw std::runtime_error("ffmpeg could not convert " + recipe.name);
            std::filesystem::rename(partial, reference);
        }
        clip.reference = ReadFileBytes(reference);
    }
    return clip;
}

namespace {

// Offsets of the 00 00 01 start codes in a byte string.
std::vector<size_t> StartCodes(const Bytes& bytes)
{
    std::vector<size_t> at;
    // The bound leaves room for the byte after each start code, which HeadersOnly reads at at + 3.
    for (size_t i = 0; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1)
            at.push_back(i);
    return at;
}

}  // namespace

Bytes HeadersOnly(const Bytes& keyFrame, int selector)
{
    for (size_t at : StartCodes(keyFrame)) {
        const uint8_t code = keyFrame[at + 3];
        // In H.264 the low five bits give the NAL type, 1 and 5 being slices; in MPEG-4, 0xB6
        // starts a VOP.
        const bool picture = selector == 1 ? ((code & 0x1F) == 1 || (code & 0x1F) == 5) : code == 0xB6;
        if (picture) {
            // H.264 start codes are often four bytes long; leave the leading zero out as well.
            const size_t end = (selector == 1 && at > 0 && keyFrame[at - 1] == 0) ? at - 1 : at;
            return Bytes(keyFrame.begin(), keyFrame.begin() + static_cast<std::ptrdiff_t>(end));
        }
    }
    // A key frame with no picture start code comes back whole.
    return keyFrame;
}

}  // namespace lv::test
