/*
 * Wraps a non-blocking socket so that every write and wait stays answerable to abort. Write hands
 * the bytes to send() whole, split into pieces, or one at a time as the faults ask. When the
 * socket is full it waits in WaitWritable, and between pieces it pauses through WaitUntil, which
 * also reads and drops client input. Each wait is cut into polls of at most 100 ms.
 */
#include "stream_writer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace camsim {
namespace {

constexpr int kAbortCheckMs = 100;

}  // namespace

StreamWriter::StreamWriter(int sock, const StreamFaults& faults, std::function<bool()> abort)
    : m_sock(sock), m_faults(faults), m_abort(std::move(abort))
{
    int flags = ::fcntl(m_sock, F_GETFL, 0);
    ::fcntl(m_sock, F_SETFL, flags | O_NONBLOCK);
    // Pieces and drips must leave as segments of their own, not be gathered by Nagle.
    int one = 1;
    ::setsockopt(m_sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool StreamWriter::WaitWritable()
{
    // Waits up to 100 ms for room to write. A timeout or EINTR still returns true unless abort is
    // set, and Write then simply tries send again.
    pollfd pfd{m_sock, POLLOUT, 0};
    int rc = ::poll(&pfd, 1, kAbortCheckMs);
    if (rc < 0 && errno != EINTR)
        return false;
    if (rc > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)))
        return false;
    return !m_abort();
}

bool StreamWriter::Pause(int microseconds)
{
    // No gap means no wait, only an abort check.
    if (microseconds <= 0)
        return !m_abort();
    return WaitUntil(Clock::now() + std::chrono::microseconds(microseconds));
}

bool StreamWriter::Write(const uint8_t* data, size_t size)
{
    while (size > 0) {
        if (m_abort())
            return false;
        size_t piece = size;
        int gapUs = 0;
        // While drip is on, single bytes go out dripGapUs apart for the first dripBytes bytes of
        // the connection (0: for all of them). m_sent counts across every Write, so dripBytes 10
        // drips the first 10 bytes of the hello and nothing after. Split pieces apply once
        // dripping ends.
        const bool dripping = m_faults.drip && (m_faults.dripBytes == 0 || m_sent < static_cast<uint64_t>(m_faults.dripBytes));
        if (dripping) {
            piece = 1;
            gapUs = m_faults.dripGapUs;
        } else if (m_faults.splitBytes > 0) {
            piece = std::min(size, static_cast<size_t>(m_faults.splitBytes));
            gapUs = m_faults.splitGapUs;
        }
        // MSG_NOSIGNAL makes a peer that has closed show up as a send error instead of a SIGPIPE.
        ssize_t n = ::send(m_sock, data, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                if (!WaitWritable())
                    return false;
                continue;
            }
            return false;
        }
        // A partial send advances by what went out; the loop sends the rest.
        data += n;
        size -= static_cast<size_t>(n);
        m_sent += static_cast<uint64_t>(n);
        if (gapUs > 0 && !Pause(gapUs))
            return false;
    }
    return true;
}

bool StreamWriter::WaitUntil(Clock::time_point deadline)
{
    for (;;) {
        if (m_abort())
            return false;
        const auto now = Clock::now();
        if (now >= deadline)
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
        // Example: 350 ms left polls 100, 100 and 100 ms, then about 50 ms, then sleeps the last
        // fraction of a millisecond.
        if (left < 2000) {
            // poll() counts in milliseconds; the last stretch is slept exactly.
            std::this_thread::sleep_for(std::chrono::microseconds(left));
            continue;
        }
        pollfd pfd{m_sock, POLLIN, 0};
        int rc = ::poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left / 1000, kAbortCheckMs)));
        if (rc < 0 && errno != EINTR)
            return false;
        if (rc > 0) {
            if (pfd.revents & (POLLERR | POLLNVAL))
                return false;
            // The client sends nothing on this port; anything it sends is dropped, and a read of
            // 0 means it has gone.
            uint8_t scratch[4096];
            ssize_t n = ::recv(m_sock, scratch, sizeof scratch, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return false;
        }
    }
}

}  // namespace camsim
