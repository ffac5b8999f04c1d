/*
 * Windows versions of the same file primitives: Win32 handles for the durable replace, ChunkFile
 * and FileLock, and CRT descriptors for the plain reads and writes. Handles are kept as intptr_t,
 * with -1 standing for INVALID_HANDLE_VALUE through Ours and Native, so the checks against -1 read
 * as on POSIX. Transfers are cut into pieces that a DWORD or int count can hold.
 */
#include "platform/files.h"

#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>

namespace lv::platform {

namespace {

HANDLE Native(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

intptr_t Ours(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(handle); }

bool WriteWhole(HANDLE file, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        // Pieces of at most 1 GiB fit a DWORD, so a 3 GiB content goes out in three calls; a write
        // of zero bytes ends the loop as a failure rather than repeating.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        if (!::WriteFile(file, bytes.data() + done, want, &n, nullptr) || n == 0)
            return false;
        done += n;
    }
    return true;
}

}  // namespace

int OpenForReading(const std::filesystem::path& path)
{
    return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

long ReadSome(int fd, void* data, size_t size)
{
    // _read takes an unsigned count and returns an int, so the request is capped at INT_MAX and a
    // larger buffer is filled only in part, as the return shows.
    return ::_read(fd, data, static_cast<unsigned>(std::min<size_t>(size, INT_MAX)));
}

void CloseFd(int fd) { ::_close(fd); }

// MoveFileExW with write-through returns only once the rename is on the disk, so there is no
// folder to sync afterwards.
Replaced ReplaceFileDurably(const std::filesystem::path& target, const std::filesystem::path& temporary,
                            std::string_view content)
{
    // Share mode 0 keeps anyone else from opening the temporary while it is written; CREATE_ALWAYS
    // truncates one left behind earlier.
    const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE && WriteWhole(file, content);
    // FlushFileBuffers puts the content on the disk before the rename makes it visible under the
    // target's name.
    if (ok && !::FlushFileBuffers(file))
        ok = false;
    if (file != INVALID_HANDLE_VALUE && !::CloseHandle(file))
        ok = false;
    if (ok && !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ok = false;
    if (!ok) {
        ::DeleteFileW(temporary.c_str());
        return Replaced::kFailed;
    }
    return Replaced::kDone;
}

long WriteSome(int fd, const void* data, size_t size)
{
    return ::_write(fd, data, static_cast<unsigned>(std::min<size_t>(size, INT_MAX)));
}

ChunkFile::~ChunkFile()
{
    if (m_handle != -1)
        ::CloseHandle(Native(m_handle));
}

bool ChunkFile::Open(const std::filesystem::path& path)
{
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a pipe or a device opens, and
    // is told apart by its type.
    m_handle = Ours(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    // GetFileType tells disk files from pipes and devices, which would otherwise open; on any
    // failure m_handle stays set for the destructor to close.
    if (m_handle == -1 || ::GetFileType(Native(m_handle)) != FILE_TYPE_DISK ||
        !::GetFileSizeEx(Native(m_handle), &size))
        return false;
    m_length = static_cast<uint64_t>(size.QuadPart);
    return true;
}

bool ChunkFile::Seek(uint64_t offset)
{
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    // SetFilePointerEx returns nonzero on success; an offset past the end is accepted, and the
    // next Read then returns 0.
    return ::SetFilePointerEx(Native(m_handle), to, nullptr, FILE_BEGIN) != 0;
}

size_t ChunkFile::Read(uint8_t* data, size_t size)
{
    size_t got = 0;
    while (got < size) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - got, 1u << 30));
        // ReadFile reports end of file as success with n == 0, which ends the loop, so got can be
        // less than size.
        if (!::ReadFile(Native(m_handle), data + got, want, &n, nullptr) || n == 0)
            break;
        got += n;
    }
    return got;
}

FileLock::FileLock(const std::filesystem::path& path)
{
    // All three share flags let other processes open, and even delete, the lock file while it is
    // held; exclusion comes only from LockFileEx.
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)   // a lock needs no write access
        file = ::CreateFileW(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    m_handle = Ours(file);
}

FileLock::~FileLock()
{
    if (m_handle != -1)
        ::CloseHandle(Native(m_handle));   // lets go of the lock
}

FileLock::Try FileLock::TryLock()
{
    if (m_handle == -1)
        return Try::kFailed;
    OVERLAPPED at{};
    // Locks one byte at offset 0, from the zeroed OVERLAPPED, exclusively and without waiting; the
    // lock ends when the handle is closed.
    if (::LockFileEx(Native(m_handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return Try::kTaken;
    // ERROR_LOCK_VIOLATION is the answer when another handle holds that byte; any other error
    // means the lock cannot be taken at all.
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? Try::kBusy : Try::kFailed;
}

}  // namespace lv::platform
