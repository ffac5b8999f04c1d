/*
 * Polls a platform file lock every 2 ms until it is taken, the wait runs out, or a try fails
 * outright. Only a taken lock sets m_held.
 */
#include "base/file_lock.h"

#include <chrono>
#include <thread>

#include "platform/files.h"

namespace lv {

FileLock::FileLock(const std::filesystem::path& path, int waitMs)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    m_lock = std::make_unique<platform::FileLock>(path);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const platform::FileLock::Try tried = m_lock->TryLock();
        if (tried == platform::FileLock::Try::kTaken) {
            m_held = true;
            return;
        }
        // kFailed ends the wait at once, while a busy lock is retried. The deadline is checked
        // after each try, so a waitMs of zero still tries once.
        if (tried == platform::FileLock::Try::kFailed || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_lock.reset();   // closing the file lets nothing go: it was never held
}

FileLock::~FileLock() = default;

}  // namespace lv
