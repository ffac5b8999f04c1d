/*
 * POSIX file primitives: reads and writes on plain descriptors that retry EINTR, a replace that
 * writes, fsyncs and renames a temporary over the target and then syncs the folder, a read-only
 * ChunkFile over regular files, and an exclusive FileLock on flock. ChunkFile and FileLock keep
 * the descriptor as an intptr_t handle, read back through Fd, and close it in their destructors,
 * which also releases the lock.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lv::platform {

namespace {

int Fd(intptr_t handle) { return static_cast<int>(handle); }

// write may take fewer bytes than asked, so the loop resumes at done; a zero or failed write ends
// it as a failure instead of spinning.
bool WriteWhole(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const long n = WriteSome(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Best effort: some file systems cannot sync a directory.
bool SyncFolder(const std::filesystem::path& dir)
{
    // O_DIRECTORY refuses anything but a folder; fsyncing the folder is what makes the finished
    // rename survive a crash.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return synced;
}

}  // namespace

int OpenForReading(const std::filesystem::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

long ReadSome(int fd, void* data, size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

void CloseFd(int fd) { ::close(fd); }

Replaced ReplaceFileDurably(const std::filesystem::path& target, const std::filesystem::path& temporary,
                            std::string_view content)
{
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && WriteWhole(fd, content);
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok) {
        ::unlink(temporary.c_str());
        return Replaced::kFailed;
    }
    // A bare target such as ipcamera.ini lives in the current folder, so "." is synced;
    // kFolderNotSynced still means the new content is in place under the target's name.
    return SyncFolder(target.has_parent_path() ? target.parent_path() : std::filesystem::path("."))
               ? Replaced::kDone
               : Replaced::kFolderNotSynced;
}

long WriteSome(int fd, const void* data, size_t size)
{
    for (;;) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

ChunkFile::~ChunkFile()
{
    if (m_handle >= 0)
        ::close(Fd(m_handle));
}

bool ChunkFile::Open(const std::filesystem::path& path)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; S_ISREG then turns such a
    // file away.
    m_handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st{};
    if (m_handle < 0 || ::fstat(Fd(m_handle), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    m_length = static_cast<uint64_t>(st.st_size);
    return true;
}

bool ChunkFile::Seek(uint64_t offset) { return ::lseek(Fd(m_handle), static_cast<off_t>(offset), SEEK_SET) >= 0; }

size_t ChunkFile::Read(uint8_t* data, size_t size)
{
    size_t got = 0;
    // Stops at end of file (0) or an error, so fewer than size bytes can come back; the count
    // shows how many arrived.
    while (got < size) {
        const ssize_t n = ::read(Fd(m_handle), data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

FileLock::FileLock(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);   // a lock needs no write access
    m_handle = fd;
}

FileLock::~FileLock()
{
    if (m_handle >= 0)
        ::close(Fd(m_handle));   // lets go of the lock
}

FileLock::Try FileLock::TryLock()
{
    if (m_handle < 0)
        return Try::kFailed;
    if (::flock(Fd(m_handle), LOCK_EX | LOCK_NB) == 0)
        return Try::kTaken;
    // EINTR counts as busy, so the caller tries again rather than giving up.
    return errno == EWOULDBLOCK || errno == EINTR ? Try::kBusy : Try::kFailed;
}

}  // namespace lv::platform
