#pragma once
// A pipe that tells threads waiting in poll() to end (a socket pair on Windows, whose poll takes
// only sockets). A thread puts readFd() among the descriptors it polls; Signal() writes one
// byte that is never read, so every poll of every thread sees it readable from then on, however
// late it looks.

namespace lv {

class StopPipe {
public:
    StopPipe();
    ~StopPipe();
    StopPipe(const StopPipe&) = delete;
    StopPipe& operator=(const StopPipe&) = delete;

    // False when the pipe could not be made; then there is nothing to wait on.
    bool valid() const { return m_read >= 0; }
    int readFd() const { return m_read; }

    // Any thread, any number of times.
    void Signal();
    bool Signalled() const;

private:
    int m_read = -1;    // both ends are made before any thread polls and closed after they ended
    int m_write = -1;
};

}  // namespace lv
