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
#include <libavutil/frame.h>
#include <libavutil/log.h>
}
#include <sanitizer/asan_interface.h>

#include "fuzz/driver/leak_search.h"
#include "base/trace.h"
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

// A hello side of 1 to 2033 pixels, small ones the most often: a connection's first packed
// picture and its decoder's tables cost in proportion to the hello's area, and one 2033x2033
// hello costs as much as hundreds of small ones.
int HelloSide(uint8_t b) { return 1 + b * b / 32; }

// Connections (decoders) kept at once: as many as a grown corpus has codec and size choices
// (some twenty after a minute), so that an input taken from it finds its decoder still there.
constexpr size_t kConnections = 32;

// More than the largest picture an input can ask for: a 2033x2033 hello at 4 bytes per pixel.
constexpr size_t kLargestPicture = size_t{2041} * 2041 * 4;

// One output block for every input, as the stream keeps one snapshot buffer. Each picture sits
// at the block's very end, so a write past it runs into the block's own red zone, and the bytes
// before it are poisoned, so a write before it is caught as well; no megabytes are allocated
// and cleared for each new hello size. Only the difference between two sizes is poisoned or
// unpoisoned: a whole block's worth of shadow for every change of size cost more than the
// decoding.
class OutputBlock {
public:
    std::span<uint8_t> Take(size_t bytes)
    {
        const size_t start = (kLargestPicture - bytes) & ~size_t{7};   // the poison's granule
        if (start > m_poisoned)
            ASAN_POISON_MEMORY_REGION(m_block.get() + m_poisoned, start - m_poisoned);
        else if (start < m_poisoned)
            ASAN_UNPOISON_MEMORY_REGION(m_block.get() + start, m_poisoned - start);
        m_poisoned = start;
        return {m_block.get() + kLargestPicture - bytes, bytes};
    }

private:
    std::unique_ptr<uint8_t[]> m_block{new uint8_t[kLargestPicture]};
    size_t m_poisoned = 0;   // the block's first m_poisoned bytes are poisoned
};

// The geometry of the last picture a connection converted to the packed output, since the
// connection was made or its output format changed; none (-1) before.
struct Converted {
    int width = -1;
    int height = -1;
    int format = -1;

    bool Made() const { return format >= 0; }
    bool Differs(const AVFrame& f) const { return f.width != width || f.height != height || f.format != format; }
    void Take(const AVFrame& f) { *this = {f.width, f.height, f.format}; }
};

// One frame through the decoder. The packed output, as a snapshot takes it, is made by
// decode_frame for the last frame of an input while none has been made yet in the connection's
// output format, and after that whenever the picture's geometry differs from the last one
// converted: what the scaler does depends on nothing else, and converting every input's last
// picture into a hello of up to 2033x2033 spent most of the run in libswscale and in copies of
// megabytes.
void Decode(lv::CVideoDecoder& decoder, std::span<const uint8_t> frame, std::span<uint8_t> picture,
            Converted& converted, bool last = false)
{
    // An exact-size copy, so reads past the frame's end are caught too.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[frame.size() + 1]);
    std::copy(frame.begin(), frame.end(), copy.get());
    const int size = static_cast<int>(frame.size());
    if (last && !converted.Made()) {
        if (decoder.decode_frame(copy.get(), picture.data(), size, picture.size()) == 0)
            converted.Take(*decoder.Picture().frame());
    } else if (decoder.DecodePicture(copy.get(), size) == 0) {
        const AVFrame& now = *decoder.Picture().frame();
        if (converted.Made() && converted.Differs(now)) {
            (void)decoder.ConvertPicture(picture.data(), picture.size());
            converted.Take(now);
        }
    }
    // What the display gets: the decoder's planes, or a packed copy for a layout it cannot draw.
    const lv::VideoPicture shown = decoder.DisplayPicture();
    if (shown && shown.plane(0))
        picture[0] ^= shown.plane(0)[static_cast<size_t>(shown.height() - 1) * shown.stride(0)];
}

}  // namespace

// libFuzzer's own mutation, which the replay driver does not have.
extern "C" __attribute__((weak)) size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// The codec and hello size at the start of an input choose its decoder, and a decoder made for a
// new choice costs as much as a dozen inputs through a kept one. Most mutations therefore leave
// them be and change the frames, the order of steps (key frame first, overlay) and the output
// format; one in eight may change anything, so every choice stays within reach.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed)
{
    const size_t head = size > 0 && ((data[0] >> 3) & 1) ? 3 : 1;   // hello sizes 1 and 3 take two bytes
    if (seed % 8 == 0 || size <= head || maxSize <= head)
        return LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 8 == 1) {
        data[0] ^= static_cast<uint8_t>((seed >> 3) & 0xE6);   // steps and format; not codec or size
        return size;
    }
    return head + LLVMFuzzerMutate(data + head, size - head, maxSize - head);
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    lv::fuzz::NoLeakSearchPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        lv::SetTraceStream(nullptr);   // the decoder's trace lines, of no use to anyone here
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
        width = HelloSide(in.take8());
        height = HelloSide(in.take8());
        break;
    default:
        break;
    }
    const int format = kFormats[control >> 5];

    // A decoder lives as long as the hello that made it, as it does on a connection, and
    // several cameras' connections live side by side: inputs that begin alike (codec, size)
    // feed the same decoder, one after the other, and what one input leaves in its reference
    // frames meets the next one's frames. The output format is set on the live decoder, as the
    // program may change it at any time.
    struct Connection {
        int key[3];
        int format;
        std::unique_ptr<lv::CVideoDecoder> decoder;
        Converted converted;
    };
    static std::vector<Connection> connections;   // the most recently used first
    const int wanted[3] = {h264, width, height};
    auto found = std::find_if(connections.begin(), connections.end(), [&](const Connection& c) {
        return std::equal(std::begin(wanted), std::end(wanted), std::begin(c.key));
    });
    if (found == connections.end()) {
        if (connections.size() == kConnections)
            connections.pop_back();
        connections.insert(connections.begin(),
                           Connection{{wanted[0], wanted[1], wanted[2]}, -1,
                                      std::make_unique<lv::CVideoDecoder>(
                                          width, height, h264 ? lv::CVideoDecoder::kH264 : lv::CVideoDecoder::kMpeg4),
                                      Converted{}});
    } else {
        std::rotate(connections.begin(), found, found + 1);
    }
    Connection& connection = connections.front();
    lv::CVideoDecoder& decoder = *connection.decoder;
    Converted& converted = connection.converted;
    if (format != connection.format) {
        decoder.set_format(format);
        connection.format = format;
        converted = Converted{};   // the next picture is converted into the new format
    }
    // Exactly the bytes of one picture of the hello's size; with no size, room for 64x64.
    static OutputBlock output;
    const std::span<uint8_t> picture = output.Take(
        width > 0 ? static_cast<size_t>(width) * height * lv::BytesPerPixel(format) : 64 * 64 * 4);

    const std::span<const uint8_t> key = h264 ? std::span<const uint8_t>(lv::fuzz::kH264KeyFrame)
                                              : std::span<const uint8_t>(lv::fuzz::kMpeg4KeyFrame);
    const std::span<const uint8_t> next = h264 ? std::span<const uint8_t>(lv::fuzz::kH264NextFrame)
                                               : std::span<const uint8_t>(lv::fuzz::kMpeg4NextFrame);
    if (keyFirst)
        Decode(decoder, key, picture, converted);

    if (overlay) {
        // The input's bytes XORed over a valid frame, cut to the input's length when shorter.
        const auto base = keyFirst ? next : key;
        std::vector<uint8_t> damaged(base.begin(), base.end());
        for (size_t i = 0; i < in.bytes.size(); ++i)
            damaged[i % damaged.size()] ^= in.bytes[i];
        if (!in.bytes.empty() && in.bytes[0] & 1)
            damaged.resize(std::min(damaged.size(), in.bytes.size()));
        Decode(decoder, damaged, picture, converted);
        Decode(decoder, next, picture, converted, true);
        return 0;
    }
    for (int frames = 0; !in.bytes.empty() && frames < 16; ++frames)
        Decode(decoder, in.takeFrame(), picture, converted);
    Decode(decoder, next, picture, converted, true);
    return 0;
}
