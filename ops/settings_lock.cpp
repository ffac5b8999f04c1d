#include "ops/settings_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/trace.h"
#include "ops/settings.h"

namespace lv {

namespace {
constexpr auto kRetry = std::chrono::milliseconds(2);
}  // namespace

SettingsLock::SettingsLock(int waitMs)
{
    std::filesystem::path path = SettingsPath();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    path += ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);   // a lock needs no write access
    if (fd < 0) {
        Trace("ipcamera.ini lock cannot be opened: %s\n", path.c_str());
        return;
    }
    // Bounded: the window's UI thread takes it too, and must not hang on a stuck holder.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kRetry);
    }
    Trace("ipcamera.ini lock not taken\n");
    ::close(fd);
}

SettingsLock::~SettingsLock()
{
    if (m_fd >= 0)
        ::close(m_fd);   // lets go of the lock
}

}  // namespace lv
