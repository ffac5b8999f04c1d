#pragma once
// The lock every program of ours (the window, lumivane-cli) holds around a read-change-write of
// ipcamera.ini, so that two of them never hand out the same MAC address nor undo each other's
// writes. The settings file is replaced by a rename on every write and cannot carry a lock
// itself; the lock is an flock on "ipcamera.ini.lock" beside it. Each holder opens the lock
// file anew, so two threads of one program exclude each other as two programs do; the lock is
// not recursive.

#include "base/file_lock.h"

namespace lv {

class SettingsLock {
public:
    // Another holder keeps it for a read, a send and a write; waiting longer means it is stuck.
    static constexpr int kWaitMs = 5000;

    // Waits up to `waitMs` for the lock.
    explicit SettingsLock(int waitMs = kWaitMs);

    // False when the lock file could not be opened or the wait ran out.
    bool held() const { return m_lock.held(); }

private:
    FileLock m_lock;
};

}  // namespace lv
