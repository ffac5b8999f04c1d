// The renderer's picture copy with streaming stores: same bytes as memcpy for every size and
// source alignment, nothing written past the end.
#include "video/picture_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

namespace lv {
namespace {

TEST(PictureCopyTest, CopiesLikeMemcpyForEverySizeAndSourceOffset)
{
    const size_t sizes[] = {0, 1, 15, 63, 64, 65, 127, 1000, 320 * 240 * 2, 1920 * 1080 * 2};
    std::vector<uint8_t> source(1920 * 1080 * 2 + 64);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 131 + 7);
    for (size_t bytes : sizes) {
        for (size_t offset : {0u, 1u, 8u, 33u}) {
            SCOPED_TRACE(testing::Message() << bytes << " bytes from offset " << offset);
            constexpr size_t kGuard = 64;
            auto* target = new (std::align_val_t(kPictureAlignment)) uint8_t[bytes + kGuard];
            std::memset(target, 0xEE, bytes + kGuard);
            CopyPicture(target, source.data() + offset, bytes);
            EXPECT_EQ(std::memcmp(target, source.data() + offset, bytes), 0);
            for (size_t g = 0; g < kGuard; ++g)
                ASSERT_EQ(target[bytes + g], 0xEE);
            ::operator delete[](target, std::align_val_t(kPictureAlignment));
        }
    }
}

}  // namespace
}  // namespace lv
