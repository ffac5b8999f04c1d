#pragma once
// An exclusive lock on a lock file beside a file that is replaced or appended to, waited for a
// bounded time (a UI thread takes such locks too, and must not hang on a stuck holder). Each
// holder opens the file anew, so two threads of one program exclude each other as two programs
// do; the system lets the lock go when the holder ends, however it ends.

#include <filesystem>
#include <memory>

namespace lv {

namespace platform {
class FileLock;
}

class FileLock {
public:
    // Creates the lock file (and its folder) if needed, and waits up to `waitMs` for the lock.
    // A lock file that may only be read serves as well.
    FileLock(const std::filesystem::path& path, int waitMs);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the lock file could not be opened or the wait ran out.
    bool held() const { return m_held; }

private:
    std::unique_ptr<platform::FileLock> m_lock;
    bool m_held = false;
};

}  // namespace lv
