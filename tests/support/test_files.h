#pragma once
// Files the tests make: a temporary path removed with its object, random bytes, and firmware
// image files (two sizes, then the two images) to send, also sparse ones of tens of megabytes.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "base/bytes.h"

namespace lv::test {

// A path in the temporary folder that nothing uses yet; the file is removed with the object.
class TempPath {
public:
    explicit TempPath(const std::string& suffix)
    {
        static int next = 0;
        m_path = std::filesystem::temp_directory_path() /
                 ("lumivane-test-" + std::to_string(::getpid()) + "-" + std::to_string(next++) + suffix);
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    ~TempPath()
    {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    TempPath(const TempPath&) = delete;
    TempPath& operator=(const TempPath&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// `n` bytes from a generator seeded with `seed`: the same on every run.
inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> bytes(n);
    std::mt19937 random(seed);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// A firmware image file holding `first` and `second`.
inline std::vector<uint8_t> FirmwareImageFile(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second)
{
    std::vector<uint8_t> file(8);
    PutU32(file.data(), static_cast<uint32_t>(first.size()));
    PutU32(file.data() + 4, static_cast<uint32_t>(second.size()));
    file.insert(file.end(), first.begin(), first.end());
    file.insert(file.end(), second.begin(), second.end());
    return file;
}

// A file of `length` zero bytes that takes no room on disk.
inline void SparseFile(const std::string& path, uint64_t length)
{
    WriteBytes(path, {});
    ::truncate(path.c_str(), static_cast<off_t>(length));
}

// A firmware image file whose sizes are true, with images of zeros that take no room on disk.
inline void SparseFirmwareImageFile(const std::string& path, uint32_t size1, uint32_t size2)
{
    std::vector<uint8_t> sizes(8);
    PutU32(sizes.data(), size1);
    PutU32(sizes.data() + 4, size2);
    WriteBytes(path, sizes);
    ::truncate(path.c_str(), static_cast<off_t>(8 + uint64_t{size1} + size2));
}

}  // namespace lv::test
