// Receiving firmware images: sequence numbers, chunk sizes and the additive checksum.
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "firmware_checksum.h"
#include "firmware_receiver.h"
#include "firmware_sum.h"

namespace camsim {
namespace {

// Byte i is i * 7 + 3 kept to its low 8 bits, so bytes run 3, 10, 17 ... and byte 37 wraps to 6.
// Images of different sizes therefore have different, non-trivial checksums.
std::vector<uint8_t> Image(size_t n)
{
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    return data;
}

// The expected sum comes from the shared test helper, not from the receiver, so the receiver's
// computed value is checked against a separate calculation.
uint32_t Checksum(const std::vector<uint8_t>& image) { return lv::test::ExpectedChecksum(image); }

// Feeds an image as the client sends it; returns the outcome of the closing message.
std::optional<FirmwareOutcome> Send(FirmwareReceiver& r, const std::vector<uint8_t>& image, uint32_t checksum,
                                    std::vector<uint16_t> seqs = {})
{
    uint16_t seq = 0;
    // Cuts the image into chunks of at most lv::kFirmwareChunkMax bytes, with a length field of
    // the chunk size plus the 8-byte header. Entries of `seqs` replace the running 0, 1, 2 ... for
    // the first chunks only. An empty image sends no chunk and goes straight to the closing
    // message.
    for (size_t at = 0, i = 0; at < image.size(); at += lv::kFirmwareChunkMax, ++i) {
        const size_t n = std::min(lv::kFirmwareChunkMax, image.size() - at);
        const uint16_t s = i < seqs.size() ? seqs[i] : seq;
        auto out = r.take({1, 43, s, static_cast<uint16_t>(n + 8)}, std::span(image).subspan(at, n));
        // A chunk never completes a transfer; the receiver reports an outcome only on the closing
        // message.
        EXPECT_FALSE(out.has_value());
        ++seq;
    }
    uint8_t sum[4];
    // The closing message carries the claimed checksum as 4 bytes after the header, hence its
    // length of 12.
    lv::PutU32(sum, checksum);
    return r.take({1, 43, lv::kFirmwareCloseParam, 12}, sum);
}

TEST(FirmwareChecksum, FiveBytesABCDE)
{
    const std::string abcde = "ABCDE";
    const auto sum = AddToImageSum(0, {reinterpret_cast<const uint8_t*>(abcde.data()), abcde.size()});
    // "ABCD" is read as the little-endian word 0x44434241, and the lone "E" becomes 0x45 in a
    // zero-filled word, giving 0x44434286.
    EXPECT_EQ(sum, 0x44434286u);
    // Each chunk's last word is filled up on its own: "ABCDE" then "F" is 0x44434241 + 0x45 + 0x46.
    const uint8_t f[] = {'F'};
    EXPECT_EQ(AddToImageSum(sum, f), 0x444342CCu);

    // The receiver is built as 1:45 although every message is sent with 43, so image() reports the
    // constructor's values, not those of the headers.
    FirmwareReceiver r(1, 45);
    const std::vector<uint8_t> image(abcde.begin(), abcde.end());
    auto out = Send(r, image, 0x44434286u);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->ok) << out->error;
    EXPECT_EQ(out->bytes, 5u);
    EXPECT_EQ(out->chunks, 1u);
    EXPECT_EQ(out->image(), "1:45");
}

// One row per transfer. The error is empty on success, and bytes and chunks count everything
// received even when the image is refused.
struct ImageCase {
    const char* name;
    size_t size;
    int checksumDelta;                // added to the right checksum
    std::vector<uint16_t> seqs;       // sequence numbers to use instead of 0, 1, 2...
    bool ok;
    const char* error;
    uint32_t chunks;
};

class FirmwareTable : public ::testing::TestWithParam<ImageCase> {};

TEST_P(FirmwareTable, VerifiesImage)
{
    const ImageCase& c = GetParam();
    FirmwareReceiver r(1, 43);
    const auto image = Image(c.size);
    auto out = Send(r, image, Checksum(image) + static_cast<uint32_t>(c.checksumDelta), c.seqs);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(out->ok, c.ok) << c.name;
    EXPECT_EQ(out->error, c.error) << c.name;
    EXPECT_EQ(out->bytes, c.size) << c.name;
    EXPECT_EQ(out->chunks, c.chunks) << c.name;
    // computed is the receiver's own sum of what arrived, so it stays the true checksum even when
    // the claimed one is off by checksumDelta.
    EXPECT_EQ(out->computed, Checksum(image)) << c.name;
    // Every outcome ends the transfer, whether the image was accepted or refused.
    EXPECT_FALSE(r.inProgress()) << c.name;
}

// 1016 bytes fill exactly one chunk, so 1017 bytes need a second chunk of one byte. {0, 2, 3}
// skips 1 and {0, 0, 1} repeats 0, and both are refused as "sequence".
INSTANTIATE_TEST_SUITE_P(
    Control, FirmwareTable,
    ::testing::Values(ImageCase{"empty image", 0, 0, {}, true, "", 0},
                      ImageCase{"one full chunk", 1016, 0, {}, true, "", 1},
                      ImageCase{"1017 bytes in two chunks", 1017, 0, {}, true, "", 2},
                      ImageCase{"three chunks", 3000, 0, {}, true, "", 3},
                      ImageCase{"wrong checksum", 1017, 1, {}, false, "checksum", 2},
                      ImageCase{"sequence skips", 3000, 0, {0, 2, 3}, false, "sequence", 3},
                      ImageCase{"sequence repeats", 3000, 0, {0, 0, 1}, false, "sequence", 3}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return "case" + std::to_string(info.index); });

TEST(FirmwareReceiver, ShortChunkMustBeTheLast)
{
    FirmwareReceiver r(1, 43);
    const auto a = Image(500), b = Image(500);
    // Both 500-byte chunks are under the maximum. A chunk arriving after a short one makes the
    // transfer fail as "short chunk", even though the checksum is right.
    EXPECT_FALSE(r.take({1, 43, 0, 508}, a));
    EXPECT_FALSE(r.take({1, 43, 1, 508}, b));
    uint8_t sum[4];
    lv::PutU32(sum, Checksum(a) + Checksum(b));
    auto out = r.take({1, 43, 0xFFFF, 12}, sum);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->ok);
    EXPECT_EQ(out->error, "short chunk");
}

TEST(FirmwareReceiver, CutOffImageIsReported)
{
    FirmwareReceiver r(0, 102);
    // With nothing in progress, abandon() has nothing to report. After one chunk it reports the
    // cut-off image, and the transfer is then over, so a second call again returns nothing.
    EXPECT_FALSE(r.abandon());
    const auto a = Image(1016);
    EXPECT_FALSE(r.take({0, 102, 0, 1024}, a));
    auto out = r.abandon();
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->ok);
    EXPECT_EQ(out->error, "cut off");
    EXPECT_EQ(out->image(), "0:102");
    EXPECT_FALSE(r.abandon());
}

}  // namespace
}  // namespace camsim
