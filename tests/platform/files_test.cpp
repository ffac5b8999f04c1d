// The file calls the settings and the firmware transfers rely on.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/threads.h"

namespace lv::platform {
namespace {

// Each test gets its own fresh temporary folder, which is removed afterwards.
class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        // The random suffix keeps this run's folder apart from those of other runs and from
        // leftovers.
        m_dir = std::filesystem::temp_directory_path() / ("lumivane-platform-" + std::to_string(random()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing in TearDown.
        std::filesystem::remove_all(m_dir, ec);
    }
    static std::string Contents(const std::filesystem::path& path)
    {
        // The file is read in binary mode so that "\r\n" is compared byte for byte.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path m_dir;
};

TEST_F(PlatformFiles, AMissingFileReadsAsMissing)
{
    const WholeFile file = ReadWholeFile(m_dir / "ipcamera.ini");
    // A missing file counts as missing, not as failed, and reads as empty text.
    EXPECT_TRUE(file.missing);
    EXPECT_FALSE(file.failed);
    EXPECT_EQ(file.text, "");
}

TEST_F(PlatformFiles, AReplaceTakesTheOldFilesPlaceAndLeavesNoTemporaryFile)
{
    const auto target = m_dir / "ipcamera.ini";
    const auto temporary = m_dir / "ipcamera.ini.tmp";
    // The target exists beforehand, so the replace is checked overwriting a file.
    std::ofstream(target, std::ios::binary) << "[NET]\r\nMAC=1\r\n";
    // Any result except kFailed is accepted; the test does not depend on which success kind comes
    // back.
    EXPECT_NE(ReplaceFileDurably(target, temporary, "[NET]\r\nMAC=2\r\n"), Replaced::kFailed);
    EXPECT_EQ(Contents(target), "[NET]\r\nMAC=2\r\n");
    // The temporary file must be gone once it has taken the target's place.
    EXPECT_FALSE(std::filesystem::exists(temporary));
    const WholeFile again = ReadWholeFile(target);
    EXPECT_EQ(again.text, "[NET]\r\nMAC=2\r\n");   // bytes as written, no line-end translation
}

TEST_F(PlatformFiles, AReplaceIntoAMissingFolderFailsAndKeepsNothing)
{
    // The "gone" folder is never created.
    const auto target = m_dir / "gone" / "ipcamera.ini";
    EXPECT_EQ(ReplaceFileDurably(target, m_dir / "gone" / "ipcamera.ini.tmp", "x"), Replaced::kFailed);
    // A failed replace leaves no target behind.
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(PlatformFiles, TheLockIsHeldAgainstASecondHolderUntilItEnds)
{
    const auto path = m_dir / "ipcamera.ini.lock";
    // The first lock is held through a unique_ptr so that reset() can end it in the middle of the
    // test.
    auto first = std::make_unique<FileLock>(path);
    ASSERT_TRUE(first->opened());
    EXPECT_EQ(first->TryLock(), FileLock::Try::kTaken);
    FileLock second(path);
    ASSERT_TRUE(second.opened());
    // A second holder of the same path is refused while the first still holds the lock.
    EXPECT_EQ(second.TryLock(), FileLock::Try::kBusy);
    first.reset();
    // Destroying the first holder released the lock.
    EXPECT_EQ(second.TryLock(), FileLock::Try::kTaken);
}

TEST_F(PlatformFiles, AChunkFileIsARegularFileReadInPieces)
{
    const auto path = m_dir / "firmware.bin";
    std::ofstream(path, std::ios::binary) << "0123456789";
    ChunkFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.length(), 10u);
    // Seeking to 4 in 10 bytes leaves 6, so the 8-byte read returns 6.
    ASSERT_TRUE(file.Seek(4));
    uint8_t got[8] = {};
    EXPECT_EQ(file.Read(got, sizeof got), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 6), "456789");

    ChunkFile folder;
    // A folder is refused as a chunk file.
    EXPECT_FALSE(folder.Open(m_dir));
}

// A transfer pauses 1 ms after each of thousands of chunks; Windows' default timer step would
// make each pause 15.6 ms, the kernel's timer slack adds 50 us here.
TEST(PlatformThreads, ShortSleepsEndCloseToTheirTime)
{
    // The PreciseSleeps object stays alive for the whole loop.
    PreciseSleeps precise;
    constexpr int kSleeps = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSleeps; ++i)
        SleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(kSleeps));
    // The bound allows an average of under 5 ms per 1 ms sleep. At 15.6 ms each, the 50 sleeps
    // would take about 780 ms and fail.
    EXPECT_LT(took, std::chrono::milliseconds(kSleeps * 5)) << "a 1 ms sleep took "
        << std::chrono::duration_cast<std::chrono::microseconds>(took).count() / kSleeps << " us";
}

}  // namespace
}  // namespace lv::platform
