// Pictures by reference: what the display gets from the decoder without any conversion, that a
// picture held elsewhere stays as it was while the decoder goes on, and that the packed picture
// of decode_frame is still made from the same picture when asked for.
#include <gtest/gtest.h>

#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "video/video_decoder.h"
#include "video_test_support.h"

namespace lv::test {
namespace {

uint64_t PlaneHash(const VideoPicture& picture)
{
    uint64_t h = 1469598103934665603ull;
    for (int plane = 0; plane < picture.planeCount(); ++plane) {
        const int rows = plane == 0 ? picture.height() : ChromaHeight(picture.layout(), picture.height());
        const int bytes = plane == 0 ? picture.width() : ChromaWidth(picture.layout(), picture.width());
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < bytes; ++x)
                h = (h ^ picture.plane(plane)[static_cast<size_t>(y) * picture.stride(plane) + x]) * 1099511628211ull;
    }
    return h;
}

struct CodecCase {
    const char* tag;
    int selector;
    const std::string* encoder;
};
const CodecCase kCodecs[] = {
    {"main", CVideoDecoder::kH264, &kH264Main},
    {"mpeg4", CVideoDecoder::kMpeg4, &kMpeg4},
};

const Clip& Moving(const CodecCase& codec)
{
    return SharedClip({std::string("testsrc2_ref_") + codec.tag, codec.selector, SizedSource("testsrc2"), 12,
                       *codec.encoder});
}

TEST(VideoDecoderReferenceTest, ThePictureIsTheDecodersOwnPlanesWithItsReceiveTime)
{
    for (const CodecCase& codec : kCodecs) {
        SCOPED_TRACE(codec.tag);
        const Clip& clip = Moving(codec);
        CVideoDecoder decoder(kClipWidth, kClipHeight, codec.selector);
        EXPECT_FALSE(decoder.Picture());
        for (size_t i = 0; i < clip.frames.size(); ++i) {
            const int64_t received = 1'000'000'000LL + static_cast<int64_t>(i) * 40'000'000LL;
            ASSERT_EQ(decoder.DecodePicture(clip.frames[i].data(), static_cast<int>(clip.frames[i].size()), received), 0);
            const VideoPicture picture = decoder.DisplayPicture();
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture.layout(), PictureLayout::I420);
            EXPECT_EQ(picture.width(), kClipWidth);
            EXPECT_EQ(picture.height(), kClipHeight);
            EXPECT_TRUE(picture.decoded());
            EXPECT_FALSE(picture.fullRange());
            EXPECT_EQ(picture.receivedNs(), received);
            // No packed picture was made: nothing was converted.
            EXPECT_EQ(decoder.outputLineSize(), 0);
            EXPECT_EQ(picture.serial(), decoder.Picture().serial());
        }
    }
}

// The display may hold a picture for as long as it likes: the decoder takes fresh buffers for
// the pictures after it and never writes into one that is held.
TEST(VideoDecoderReferenceTest, AHeldPictureStaysAsItWasWhileTheDecoderGoesOn)
{
    for (const CodecCase& codec : kCodecs) {
        SCOPED_TRACE(codec.tag);
        const Clip& clip = Moving(codec);
        CVideoDecoder decoder(kClipWidth, kClipHeight, codec.selector);
        std::vector<VideoPicture> held;
        std::vector<uint64_t> hashes;
        for (const Bytes& frame : clip.frames) {
            ASSERT_EQ(decoder.DecodePicture(frame.data(), static_cast<int>(frame.size())), 0);
            held.push_back(decoder.Picture());
            hashes.push_back(PlaneHash(held.back()));
        }
        for (size_t i = 0; i < held.size(); ++i) {
            EXPECT_EQ(PlaneHash(held[i]), hashes[i]) << "picture " << i << " changed after it was handed over";
            if (i > 0) {
                EXPECT_NE(held[i].plane(0), held[i - 1].plane(0));
            }
        }
    }
}

// The packed picture is made from the same decoded picture only when asked, byte for byte what
// decode_frame writes for the same frame.
TEST(VideoDecoderReferenceTest, ThePackedPictureIsMadeOnlyWhenAskedAndMatchesDecodeFrame)
{
    for (const CodecCase& codec : kCodecs) {
        SCOPED_TRACE(codec.tag);
        const Clip& clip = Moving(codec);
        CVideoDecoder byReference(kClipWidth, kClipHeight, codec.selector);
        CVideoDecoder packed(kClipWidth, kClipHeight, codec.selector);
        std::vector<uint8_t> converted(kPictureBufferSize, kUntouched);
        std::vector<uint8_t> written(kPictureBufferSize, kUntouched);
        EXPECT_EQ(byReference.ConvertPicture(converted.data()), -1);   // nothing decoded yet
        EXPECT_EQ(converted[0], kUntouched);
        for (size_t i = 0; i < clip.frames.size(); ++i) {
            const Bytes& frame = clip.frames[i];
            ASSERT_EQ(byReference.DecodePicture(frame.data(), static_cast<int>(frame.size())), 0);
            ASSERT_EQ(packed.decode_frame(frame.data(), written.data(), static_cast<int>(frame.size())), 0);
            if (i % 4 != 3)
                continue;
            ASSERT_EQ(byReference.ConvertPicture(converted.data()), 0);
            EXPECT_EQ(MaxDifference(converted.data(), written.data(), clip.pictureBytes()), 0) << "frame " << i;
            EXPECT_LE(MaxDifference(converted.data(), clip.referencePicture(i), clip.pictureBytes()), 1);
        }
    }
}

// A layout the display does not draw (4:4:4 here) is shown as packed YUYV of its own size, made
// once per picture.
TEST(VideoDecoderReferenceTest, OtherLayoutsAreShownPacked)
{
    const Clip& clip = SharedClip({"red_444", CVideoDecoder::kH264, SizedSource("color=c=red"), 3,
                                   "-c:v libx264 -profile:v high444 -pix_fmt yuv444p -bf 0"});
    CVideoDecoder decoder(kClipWidth, kClipHeight, CVideoDecoder::kH264);
    ASSERT_EQ(decoder.DecodePicture(clip.frames[0].data(), static_cast<int>(clip.frames[0].size()), 77), 0);
    EXPECT_EQ(decoder.Picture().layout(), PictureLayout::Other);
    const VideoPicture shown = decoder.DisplayPicture();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown.layout(), PictureLayout::Yuyv);
    EXPECT_EQ(shown.width(), kClipWidth);
    EXPECT_EQ(shown.receivedNs(), 77);
    EXPECT_TRUE(shown.decoded());
    EXPECT_LE(MaxDistanceFrom(shown.plane(0), static_cast<size_t>(kClipWidth) * 2, {81, 90, 240}), 3);
    EXPECT_EQ(decoder.DisplayPicture().serial(), shown.serial());
    ASSERT_EQ(decoder.DecodePicture(clip.frames[1].data(), static_cast<int>(clip.frames[1].size())), 0);
    EXPECT_NE(decoder.DisplayPicture().serial(), shown.serial());
}

}  // namespace
}  // namespace lv::test
