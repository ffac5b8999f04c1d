// Pictures out of the decoder: colours, agreement with the ffmpeg tool's own conversion, and
// that each picture leaves in the call that brought its frame.
#include <gtest/gtest.h>

#include <vector>

#include "video/video_decoder.h"
#include "video_test_support.h"

namespace lv::test {
namespace {

// Pairs a colour name with the YUV triple every pixel of that colour's clip must come within 3 of
// after decoding.
struct SolidCase {
    const char* colour;
    Yuv expected;   // BT.601, limited range
};

const SolidCase kSolidColours[] = {
    {"red", {81, 90, 240}},   {"lime", {145, 54, 34}},    {"blue", {41, 240, 110}},
    {"white", {235, 128, 128}}, {"black", {16, 128, 128}},
};

// Ties a clip tag to the decoder selector and the encoder options string. The tag keeps cached
// clips of the same source apart, so baseline and main H.264 are encoded separately.
struct CodecCase {
    const char* tag;
    int selector;
    const std::string* encoder;
};

// The two H.264 rows share one decoder selector and differ only in encoder options, so each
// decoder path meets more than one encoded stream.
const CodecCase kCodecs[] = {
    {"baseline", CVideoDecoder::kH264, &kH264Baseline},
    {"main", CVideoDecoder::kH264, &kH264Main},
    {"mpeg4", CVideoDecoder::kMpeg4, &kMpeg4},
};

TEST(VideoDecoderPictureTest, SolidColoursDecodeToTheirYuyvValues)
{
    for (const auto& codec : kCodecs) {
        for (const auto& c : kSolidColours) {
            SCOPED_TRACE(std::string(codec.tag) + " " + c.colour);
            // SolidClip takes the tag too, so each codec row gets its own clip per colour.
            const Clip& clip = SolidClip(c.colour, codec.selector, *codec.encoder, codec.tag);
            // Three frames and three reference pictures. The per-frame loop then compares picture
            // i against reference i and never runs past either list.
            ASSERT_EQ(clip.frames.size(), 3u);
            ASSERT_EQ(clip.referenceCount(), 3u);
            CVideoDecoder decoder(kClipWidth, kClipHeight, codec.selector);
            // The buffer is prefilled with kUntouched, so any byte the decoder skips or overruns
            // stays recognisable.
            std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);
            for (size_t i = 0; i < clip.frames.size(); ++i) {
                const auto& frame = clip.frames[i];
                ASSERT_EQ(decoder.decode_frame(frame.data(), picture.data(), static_cast<int>(frame.size())), 0);
                // Allows 3 levels of distance from the ideal BT.601 colour, but only 1 against the
                // reference picture on the next line.
                EXPECT_LE(MaxDistanceFrom(picture.data(), clip.pictureBytes(), c.expected), 3) << "frame " << i;
                EXPECT_LE(MaxDifference(picture.data(), clip.referencePicture(i), clip.pictureBytes()), 1);
            }
            // YUYV packs two bytes per pixel, so a row is kClipWidth * 2 bytes. With no padding,
            // the picture ends exactly at pictureBytes().
            EXPECT_EQ(decoder.outputLineSize(), kClipWidth * 2);
            // Rows are packed without a gap, so nothing is written past the last one.
            EXPECT_EQ(picture[clip.pictureBytes()], kUntouched);
        }
    }
}

// Moving pictures: frame i must come out of call i and equal the tool's picture i, which only a
// decoder without reordering or threading delay does.
TEST(VideoDecoderPictureTest, EveryPictureLeavesInTheCallThatBroughtItsFrame)
{
    const char* sources[] = {"testsrc", "smptebars", "testsrc2"};
    for (const auto& codec : kCodecs) {
        for (const char* source : sources) {
            SCOPED_TRACE(std::string(codec.tag) + " " + source);
            const Clip& clip = SharedClip({std::string(source) + "_" + codec.tag, codec.selector,
                                           SizedSource(source), 12, *codec.encoder});
            // Twelve frames give the decoder room to show any delay. A decoder that held back even
            // one picture would fail the comparison for frame i.
            ASSERT_EQ(clip.frames.size(), 12u);
            ASSERT_EQ(clip.referenceCount(), 12u);
            CVideoDecoder decoder(kClipWidth, kClipHeight, codec.selector);
            std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);
            for (size_t i = 0; i < clip.frames.size(); ++i) {
                const auto& frame = clip.frames[i];
                ASSERT_EQ(decoder.decode_frame(frame.data(), picture.data(), static_cast<int>(frame.size())), 0);
                EXPECT_LE(MaxDifference(picture.data(), clip.referencePicture(i), clip.pictureBytes()), 1)
                    << "frame " << i;
            }
        }
    }
}

// Before any picture exists, neither a frame carrying no picture nor an empty call has anything to
// output. The call returns -1, writes "no data!" once and leaves the buffer alone.
TEST(VideoDecoderPictureTest, FirstFrameWithoutPictureSaysNoData)
{
    for (const Clip* clip : {&RedH264(), &RedMpeg4()}) {
        // The selector is chosen by address, so the RedH264() clip is decoded as H.264 and the
        // other as MPEG-4.
        const int selector = clip == &RedH264() ? CVideoDecoder::kH264 : CVideoDecoder::kMpeg4;
        SCOPED_TRACE(selector);
        CVideoDecoder decoder(kClipWidth, kClipHeight, selector);
        const Bytes frame = NoPictureFrame(*clip, selector);
        std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);
        int rc = 0;
        EXPECT_EQ(TraceOf([&] { rc = decoder.decode_frame(frame.data(), picture.data(), static_cast<int>(frame.size())); }),
                  "no data!\n");
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(picture[0], kUntouched);
        // Zero means no packed picture has been made yet. A successful conversion sets it to the
        // row length.
        EXPECT_EQ(decoder.outputLineSize(), 0);
        // An empty frame before any picture is the same case.
        EXPECT_EQ(TraceOf([&] { rc = decoder.decode_frame(nullptr, picture.data(), 0); }), "no data!\n");
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(picture[0], kUntouched);
    }
}

// Unlike the first-frame case, once a key frame has been decoded, both a no-picture frame and an
// empty call return 0 and write the last picture again.
TEST(VideoDecoderPictureTest, FrameWithoutNewPictureShowsTheLastPictureAgain)
{
    for (const Clip* clip : {&RedH264(), &RedMpeg4()}) {
        const int selector = clip == &RedH264() ? CVideoDecoder::kH264 : CVideoDecoder::kMpeg4;
        SCOPED_TRACE(selector);
        CVideoDecoder decoder(kClipWidth, kClipHeight, selector);
        std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);
        const auto& key = clip->frames[0];
        ASSERT_EQ(decoder.decode_frame(key.data(), picture.data(), static_cast<int>(key.size())), 0);

        const Bytes frame = NoPictureFrame(*clip, selector);
        // Refilling with kUntouched before each call means the colour check can pass only if this
        // call wrote the picture, not an earlier one.
        std::fill(picture.begin(), picture.end(), kUntouched);
        EXPECT_EQ(decoder.decode_frame(frame.data(), picture.data(), static_cast<int>(frame.size())), 0);
        // {81, 90, 240} is the red entry of kSolidColours, because both clips are red.
        EXPECT_LE(MaxDistanceFrom(picture.data(), clip->pictureBytes(), {81, 90, 240}), 3);

        std::fill(picture.begin(), picture.end(), kUntouched);
        // A null frame of size 0 after a picture again yields the last picture rather than -1.
        EXPECT_EQ(decoder.decode_frame(nullptr, picture.data(), 0), 0);
        EXPECT_LE(MaxDistanceFrom(picture.data(), clip->pictureBytes(), {81, 90, 240}), 3);
    }
}

// Stream headers without a picture are refused by both decoders once a picture exists: -1, and
// the caller's buffer keeps what it had, so the renderer shows the last good picture again.
TEST(VideoDecoderPictureTest, RejectedFrameWritesNothing)
{
    for (const Clip* clip : {&RedH264(), &RedMpeg4()}) {
        const int selector = clip == &RedH264() ? CVideoDecoder::kH264 : CVideoDecoder::kMpeg4;
        SCOPED_TRACE(selector);
        CVideoDecoder decoder(kClipWidth, kClipHeight, selector);
        std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);
        const auto& key = clip->frames[0];
        ASSERT_EQ(decoder.decode_frame(key.data(), picture.data(), static_cast<int>(key.size())), 0);
        const Bytes headers = HeadersOnly(key, selector);
        // Ensures HeadersOnly actually stripped something. Otherwise the "rejected" input would be
        // the whole key frame and would decode normally.
        ASSERT_LT(headers.size(), key.size());
        std::fill(picture.begin(), picture.end(), kUntouched);
        EXPECT_EQ(decoder.decode_frame(headers.data(), picture.data(), static_cast<int>(headers.size())), -1);
        // Every byte of the buffer is checked, not just the first, because a partial write would
        // also break the rule that the buffer keeps what it had.
        EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [](uint8_t b) { return b == kUntouched; }));
        // The decoder goes on with the next frame.
        const auto& next = clip->frames[1];
        // frames[1] is a normal frame after the key frame. Decoding it proves the refused headers
        // left no state that breaks later frames.
        EXPECT_EQ(decoder.decode_frame(next.data(), picture.data(), static_cast<int>(next.size())), 0);
        EXPECT_LE(MaxDistanceFrom(picture.data(), clip->pictureBytes(), {81, 90, 240}), 3);
    }
}

// One size case: the width and height given to the decoder's constructor, and the size the picture
// must actually be written in.
struct SizeCase {
    int announcedWidth;
    int announcedHeight;
    int writtenWidth;   // the picture written: the hello's size, or the stream's when the hello has none
    int writtenHeight;
};

// The renderer and the snapshot read the hello's size, so a stream of another size is scaled
// into it rather than written with rows of its own width.
TEST(VideoDecoderPictureTest, PictureIsWrittenInTheAnnouncedSize)
{
    // The {0, 0} row announces no size, so the stream's own 320x240 is written. Every other row
    // scales into the announced size, from 160x120 up to 1920x1080.
    const SizeCase cases[] = {
        {320, 240, 320, 240}, {160, 120, 160, 120}, {640, 480, 640, 480},
        {176, 144, 176, 144}, {0, 0, 320, 240},     {1920, 1080, 1920, 1080},
    };
    for (const Clip* clip : {&RedH264(), &RedMpeg4()}) {
        const int selector = clip == &RedH264() ? CVideoDecoder::kH264 : CVideoDecoder::kMpeg4;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.announcedWidth) + "x" + std::to_string(c.announcedHeight));
            CVideoDecoder decoder(c.announcedWidth, c.announcedHeight, selector);
            // For example, 176x144 gives 176 * 144 * 2 = 50,688 bytes of YUYV. The 64 extra bytes
            // after it catch any row written too long.
            const size_t bytes = static_cast<size_t>(c.writtenWidth) * c.writtenHeight * 2;
            std::vector<uint8_t> picture(bytes + 64, kUntouched);
            const auto& key = clip->frames[0];
            // The fourth argument passes the buffer's capacity, so even the 1920x1080 case has
            // room and is not dropped.
            ASSERT_EQ(decoder.decode_frame(key.data(), picture.data(), static_cast<int>(key.size()), picture.size()), 0);
            EXPECT_EQ(decoder.outputLineSize(), c.writtenWidth * 2);
            EXPECT_LE(MaxDistanceFrom(picture.data(), bytes, {81, 90, 240}), 3);
            for (size_t i = bytes; i < picture.size(); ++i)
                ASSERT_EQ(picture[i], kUntouched) << "written past the picture at " << i;
        }
    }
}

// Sizes whose rows are no multiple of the scaler's 16-pixel steps, converted both unscaled and
// scaled: nothing may land behind the last row of the picture.
TEST(VideoDecoderPictureTest, OddSizesStayInsideThePicture)
{
    // The cases cover unscaled odd sizes, downscaling, upscaling and extreme shrinking. 202x150
    // into 1x1 leaves a picture of just 2 bytes.
    const struct {
        int streamWidth, streamHeight, announcedWidth, announcedHeight;
    } cases[] = {
        {330, 250, 330, 250}, {202, 150, 202, 150}, {330, 250, 320, 240}, {320, 240, 330, 250},
        {320, 240, 101, 77},  {202, 150, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.streamWidth << "x" << c.streamHeight << " into " << c.announcedWidth
                                        << "x" << c.announcedHeight);
        for (const CodecCase& codec : kCodecs) {
            const Clip& clip = SolidClip("blue", codec.selector, *codec.encoder, codec.tag, c.streamWidth, c.streamHeight);
            CVideoDecoder decoder(c.announcedWidth, c.announcedHeight, codec.selector);
            const size_t bytes = static_cast<size_t>(c.announcedWidth) * c.announcedHeight * 2;
            // Only the picture size is passed as capacity, so the 256 spare bytes sit outside what
            // the decoder is allowed to touch.
            std::vector<uint8_t> picture(bytes + 256, kUntouched);
            for (const auto& frame : clip.frames)
                ASSERT_EQ(decoder.decode_frame(frame.data(), picture.data(), static_cast<int>(frame.size()), bytes), 0);
            // Checks only the announced rows and widths. Bytes beyond them are covered separately
            // by the loop below.
            EXPECT_LE(MaxDistanceInRows(picture.data(), c.announcedWidth, c.announcedHeight, {41, 240, 110}), 3);
            for (size_t i = bytes; i < picture.size(); ++i)
                ASSERT_EQ(picture[i], kUntouched) << "written past the picture at " << i;
        }
    }
}

TEST(VideoDecoderPictureTest, BlackPictureIsBlackEverywhere)
{
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {2, 1}, {1, 3}, {7, 5}, {320, 240}, {1921, 3}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const VideoPicture black = VideoPicture::BlackYuyv(size.width, size.height);
        ASSERT_TRUE(black);
        ASSERT_EQ(black.width(), size.width);
        ASSERT_EQ(black.height(), size.height);
        for (int y = 0; y < size.height; ++y) {
            // Rows are reached through stride(0), because the plane may hold more bytes per row
            // than width * 2.
            const uint8_t* row = black.plane(0) + static_cast<size_t>(y) * static_cast<size_t>(black.stride(0));
            for (int x = 0; x < size.width; ++x) {
                // Even bytes are luma and odd bytes chroma, so black is 16 and 128, as in the
                // kSolidColours black entry.
                ASSERT_EQ(row[2 * x], 16) << x << "," << y;
                ASSERT_EQ(row[2 * x + 1], 128) << x << "," << y;
            }
        }
    }
}

TEST(VideoDecoderPictureTest, PictureThatDoesNotFitIsDroppedWithOneTraceLine)
{
    const struct {
        int width;
        int height;
        size_t capacity;
        const char* trace;
    } cases[] = {
        {320, 240, 320 * 240 * 2 - 1, "picture 320x240 does not fit the buffer\n"},
        {1920, 1088, kPictureBufferSize, "picture 1920x1088 does not fit the buffer\n"},
        {65535, 65535, kPictureBufferSize, "picture 65535x65535 does not fit the buffer\n"},
        {320, 240, 0, "picture 320x240 does not fit the buffer\n"},
    };
    const auto& key = RedH264().frames[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trace);
        CVideoDecoder decoder(c.width, c.height, CVideoDecoder::kH264);
        std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);
        // Both calls run inside one TraceOf, so an expected trace of a single line shows the
        // message is written once per decoder, not once per dropped picture.
        int first = 0, second = 0;
        const std::string trace = TraceOf([&] {
            first = decoder.decode_frame(key.data(), picture.data(), static_cast<int>(key.size()), c.capacity);
            second = decoder.decode_frame(key.data(), picture.data(), static_cast<int>(key.size()), c.capacity);
        });
        EXPECT_EQ(first, -1);
        EXPECT_EQ(second, -1);
        EXPECT_EQ(trace, c.trace);
        EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [](uint8_t b) { return b == kUntouched; }));
        // Given room, the same decoder converts its picture again.
        const size_t needed = static_cast<size_t>(c.width) * static_cast<size_t>(c.height) * 2;
        // Keeps the extra buffer to at most twice kPictureBufferSize. A null frame of size 0 then
        // converts the already decoded picture with no new input.
        if (needed <= 2 * kPictureBufferSize) {
            std::vector<uint8_t> roomy(needed, kUntouched);
            EXPECT_EQ(decoder.decode_frame(nullptr, roomy.data(), 0, roomy.size()), 0);
        }
    }
}

// One output format: its number as passed to set_format, its bytes per pixel, and the expected
// first bytes of the red picture.
struct FormatCase {
    int format;
    int bytesPerPixel;
    std::vector<int> firstPixel;   // bytes of the first pixel (a YUYV pair for the 2-byte formats)
};

TEST(VideoDecoderPictureTest, OutputFormatsByTheirOldNumbers)
{
    // Formats 0, 4, 99 and -1 expect the same bytes and width as format 1, so they produce 2-byte
    // YUYV. Format 17 expects the same values with luma and chroma bytes swapped in each pair.
    const FormatCase cases[] = {
        {1, 2, {81, 90, 81, 240}},       {2, 3, {255, 0, 0}},       {3, 3, {0, 0, 255}},
        {27, 4, {255, 255, 0, 0}},       {28, 4, {255, 0, 0, 255}}, {29, 4, {255, 0, 0, 255}},
        {30, 4, {0, 0, 255, 255}},       {17, 2, {90, 81, 240, 81}}, {0, 2, {81, 90, 81, 240}},
        {4, 2, {81, 90, 81, 240}},       {99, 2, {81, 90, 81, 240}}, {-1, 2, {81, 90, 81, 240}},
    };
    const auto& key = RedH264().frames[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        CVideoDecoder decoder(kClipWidth, kClipHeight, CVideoDecoder::kH264);
        // set_format traces its argument even for numbers it does not recognise, such as 99 and
        // -1.
        EXPECT_EQ(TraceOf([&] { decoder.set_format(c.format); }),
                  "set_format format_t = " + std::to_string(c.format) + "\n");
        std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);
        ASSERT_EQ(decoder.decode_frame(key.data(), picture.data(), static_cast<int>(key.size())), 0);
        EXPECT_EQ(decoder.outputLineSize(), kClipWidth * c.bytesPerPixel);
        for (size_t i = 0; i < c.firstPixel.size(); ++i)
            EXPECT_NEAR(picture[i], c.firstPixel[i], 3) << "byte " << i;
        const size_t bytes = static_cast<size_t>(kClipWidth) * kClipHeight * c.bytesPerPixel;
        // The byte just before the computed size must have been written and the one at it must
        // not. For 4-byte formats this checks rows of kClipWidth * 4 bytes, not two.
        EXPECT_NE(picture[bytes - 1], kUntouched);
        EXPECT_EQ(picture[bytes], kUntouched);
    }
}

TEST(VideoDecoderPictureTest, FormatChangeTakesEffectAtTheNextFrame)
{
    const auto& frames = RedMpeg4().frames;
    CVideoDecoder decoder(kClipWidth, kClipHeight, CVideoDecoder::kMpeg4);
    std::vector<uint8_t> picture(kPictureBufferSize, kUntouched);
    ASSERT_EQ(decoder.decode_frame(frames[0].data(), picture.data(), static_cast<int>(frames[0].size())), 0);
    EXPECT_EQ(decoder.outputLineSize(), kClipWidth * 2);
    // The change is only recorded here. The line size below still shows the previous YUYV
    // conversion until a frame is decoded.
    decoder.set_format(28);
    EXPECT_EQ(decoder.outputLineSize(), kClipWidth * 2);
    ASSERT_EQ(decoder.decode_frame(frames[1].data(), picture.data(), static_cast<int>(frames[1].size())), 0);
    EXPECT_EQ(decoder.outputLineSize(), kClipWidth * 4);
    // Bytes 0 and 3 are the 255 values of the format 28 row in the format table. Bytes 1 and 2 are
    // not checked.
    EXPECT_NEAR(picture[0], 255, 3);
    EXPECT_NEAR(picture[3], 255, 3);
    // Switching back to format 1 restores two bytes per pixel and the YUYV red values on the very
    // next frame.
    decoder.set_format(1);
    ASSERT_EQ(decoder.decode_frame(frames[2].data(), picture.data(), static_cast<int>(frames[2].size())), 0);
    EXPECT_EQ(decoder.outputLineSize(), kClipWidth * 2);
    EXPECT_LE(MaxDistanceFrom(picture.data(), RedMpeg4().pictureBytes(), {81, 90, 240}), 3);
}

}  // namespace
}  // namespace lv::test
