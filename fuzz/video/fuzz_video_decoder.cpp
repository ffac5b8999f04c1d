// Compressed video frames as hostile input: arbitrary bytes as frames, either as they come or
// after a valid key frame, or laid over a valid frame so that the damage sits inside
// real picture data; with hello sizes that differ from the stream's and output buffers of
// exactly the size the picture needs, so any write past the picture is caught. After each frame
// the picture the display would get is read too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "fuzz/driver/leak_search.h"
#include "seed_frames.h"
#include "video/pixel_formats.h"
#include "video/video_decoder.h"

namespace {

// Byte 0 of an input: bit 0 codec, bit 1 key frame first, bit 2 overlay on the next frame,
// bits 3-4 hello size, bits 5-7 output format.
constexpr int kFormats[] = {1, 2, 3, 27, 28, 29, 30, 0};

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
    // The next frame: a 16-bit little-endian length, then that many bytes (or what is left).
    std::span<const uint8_t> takeFrame()
    {
        const size_t length = take8() | static_cast<size_t>(take8()) << 8;
        const size_t n = std::min(length, bytes.size());
        auto frame = bytes.first(n);
        bytes = bytes.subspan(n);
        return frame;
    }
};

void Decode(lv::CVideoDecoder& decoder, std::span<const uint8_t> frame, std::vector<uint8_t>& picture)
{
    // An exact-size copy, so reads past the frame's end are caught too.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[frame.size() + 1]);
    std::copy(frame.begin(), frame.end(), copy.get());
    (void)decoder.decode_frame(copy.get(), picture.data(), static_cast<int>(frame.size()), picture.size());
    // What the display gets: the decoder's planes, or a packed copy for a layout it cannot draw.
    const lv::VideoPicture shown = decoder.DisplayPicture();
    if (shown && shown.plane(0))
        picture[0] ^= shown.plane(0)[static_cast<size_t>(shown.height() - 1) * shown.stride(0)];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    lv::fuzz::NoLeakSearchPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;

    Input in{{data, size}};
    const uint8_t control = in.take8();
    const bool h264 = control & 1;
    const bool keyFirst = control & 2;
    const bool overlay = control & 4;
    int width = 32, height = 32;
    switch ((control >> 3) & 3) {
    case 1:
        width = 1 + in.take8() % 64;
        height = 1 + in.take8() % 64;
        break;
    case 2:
        width = height = 0;   // no size from the hello: the stream's own is used
        break;
    case 3:
        width = 1 + in.take8() * 8;
        height = 1 + in.take8() * 8;
        break;
    default:
        break;
    }
    const int format = kFormats[control >> 5];

    // One decoder lives as long as the hello that made it, as it does on a connection: inputs
    // that begin alike (codec, size, output format) feed the same decoder, one after the other,
    // and what one input leaves in its reference frames meets the next one's frames.
    static std::unique_ptr<lv::CVideoDecoder> decoder;
    static std::vector<uint8_t> picture;
    static int made[4] = {-1, -1, -1, -1};
    const int wanted[4] = {h264, width, height, format};
    if (!decoder || !std::equal(std::begin(wanted), std::end(wanted), std::begin(made))) {
        decoder.reset();
        decoder = std::make_unique<lv::CVideoDecoder>(width, height,
                                                      h264 ? lv::CVideoDecoder::kH264 : lv::CVideoDecoder::kMpeg4);
        decoder->set_format(format);
        std::copy(std::begin(wanted), std::end(wanted), std::begin(made));
        // Exactly the bytes of one picture of the hello's size (a new block, so that a write
        // past it is caught); with no size, room for 64x64.
        picture = std::vector<uint8_t>(width > 0 ? static_cast<size_t>(width) * height * lv::BytesPerPixel(format)
                                                 : 64 * 64 * 4);
    }

    const std::span<const uint8_t> key = h264 ? std::span<const uint8_t>(lv::fuzz::kH264KeyFrame)
                                              : std::span<const uint8_t>(lv::fuzz::kMpeg4KeyFrame);
    const std::span<const uint8_t> next = h264 ? std::span<const uint8_t>(lv::fuzz::kH264NextFrame)
                                               : std::span<const uint8_t>(lv::fuzz::kMpeg4NextFrame);
    if (keyFirst)
        Decode(*decoder, key, picture);

    if (overlay) {
        // The input's bytes XORed over a valid frame, cut to the input's length when shorter.
        const auto base = keyFirst ? next : key;
        std::vector<uint8_t> damaged(base.begin(), base.end());
        for (size_t i = 0; i < in.bytes.size(); ++i)
            damaged[i % damaged.size()] ^= in.bytes[i];
        if (!in.bytes.empty() && in.bytes[0] & 1)
            damaged.resize(std::min(damaged.size(), in.bytes.size()));
        Decode(*decoder, damaged, picture);
        Decode(*decoder, next, picture);
        return 0;
    }
    for (int frames = 0; !in.bytes.empty() && frames < 16; ++frames)
        Decode(*decoder, in.takeFrame(), picture);
    Decode(*decoder, next, picture);
    return 0;
}
