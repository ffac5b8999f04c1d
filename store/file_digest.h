#pragma once
// A file's size and SHA-256, for the station record of a firmware upgrade: which image a unit
// got is told by its digest, not by a file name that the next release reuses.

#include <cstdint>
#include <filesystem>
#include <string>

namespace lv::store {

struct FileDigest {
    uint64_t size = 0;
    std::string sha256;   // 64 lower-case hex digits; empty when the file could not be read
};

FileDigest DigestFile(const std::filesystem::path& path);

}  // namespace lv::store
