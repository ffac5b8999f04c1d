/*
 * Wraps a platform wake pair: Signal writes to one end, and Signalled polls the other with a zero
 * time-out. Each method skips a negative end, so without a pair Signalled reports false.
 */
#include "base/stop_pipe.h"

#include "platform/sockets.h"

namespace lv {

StopPipe::StopPipe()
{
    int readEnd = -1;
    int writeEnd = -1;
    if (platform::OpenWakePair(readEnd, writeEnd)) {
        m_read = readEnd;
        m_write = writeEnd;
    }
}

StopPipe::~StopPipe()
{
    if (m_read >= 0)
        platform::CloseWakeEnd(m_read);
    if (m_write >= 0)
        platform::CloseWakeEnd(m_write);
}

void StopPipe::Signal()
{
    if (m_write >= 0)
        platform::Wake(m_write);
}

bool StopPipe::Signalled() const
{
    if (m_read < 0)
        return false;
    platform::PollEntry entry{m_read, platform::kPollIn};
    return platform::Poll(&entry, 1, 0) == 1;
}

}  // namespace lv
