#include "base/stop_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace lv {

StopPipe::StopPipe()
{
    int fds[2];
    // Non-blocking: a second Signal must not wait for room in a pipe nobody reads.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_read = fds[0];
        m_write = fds[1];
    }
}

StopPipe::~StopPipe()
{
    if (m_read >= 0)
        ::close(m_read);
    if (m_write >= 0)
        ::close(m_write);
}

void StopPipe::Signal()
{
    if (m_write < 0)
        return;
    const char byte = 1;
    // One byte is enough; when the pipe already holds one, a failed write changes nothing.
    while (::write(m_write, &byte, 1) < 0 && errno == EINTR) {
    }
}

bool StopPipe::Signalled() const
{
    if (m_read < 0)
        return false;
    pollfd pfd{m_read, POLLIN, 0};
    return ::poll(&pfd, 1, 0) == 1;
}

}  // namespace lv
