#pragma once
// Files as the settings and the firmware transfers need them: one read of a whole small file,
// its durable replacement, reads of a large file in chunks, and a lock between programs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lv::platform {

// A file that is not there is `missing`; one that is there but cannot be read `failed`, with
// the system's reason in `error` ("Permission denied").
struct WholeFile {
    bool missing = false;
    bool failed = false;
    std::string error;
    std::string text;
};
WholeFile ReadWholeFile(const std::filesystem::path& path);

// Writes `content` to `temporary`, makes it reach the disk, and puts it in place of `target` in
// one step, so that a crash leaves either the old file or the new one. A replace on Linux is
// only in the folder's memory until the folder is synced too; a folder that could not be
// synced is kFolderNotSynced (the file is written all the same). On failure the temporary file
// is removed.
enum class Replaced { kDone, kFolderNotSynced, kFailed };
Replaced ReplaceFileDurably(const std::filesystem::path& target, const std::filesystem::path& temporary,
                            std::string_view content);

// Descriptors of the C library (open, read, write; _wopen, _read, _write on Windows), binary and
// not inherited by child programs. Each call once, EINTR retried; -1 with errno on failure.
int OpenForReading(const std::filesystem::path& path);
long ReadSome(int fd, void* data, size_t size);
long WriteSome(int fd, const void* data, size_t size);
void CloseFd(int fd);

// A regular file opened for reading in chunks: never a FIFO or a device, which never end or
// have no length, and opened without waiting, so that a FIFO cannot hang the open either.
class ChunkFile {
public:
    ChunkFile() = default;
    ~ChunkFile();
    ChunkFile(const ChunkFile&) = delete;
    ChunkFile& operator=(const ChunkFile&) = delete;

    bool Open(const std::filesystem::path& path);
    uint64_t length() const { return m_length; }
    bool Seek(uint64_t offset);
    // Reads up to `size` bytes at the current position; returns how many arrived (fewer only at
    // the end of the file or on an error).
    size_t Read(uint8_t* data, size_t size);

private:
    intptr_t m_handle = -1;   // a descriptor, or a Windows file handle
    uint64_t m_length = 0;
};

// An exclusive lock on a file between programs (flock, LockFileEx), let go when the object
// ends or its program dies. The file is made when it is not there.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool opened() const { return m_handle != -1; }
    enum class Try { kTaken, kBusy, kFailed };
    // Never waits; kBusy while another holds it.
    Try TryLock();

private:
    intptr_t m_handle = -1;
};

}  // namespace lv::platform
