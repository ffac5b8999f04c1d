#include "net/socket_slot.h"

#include <mutex>

#include "net/socket.h"

namespace lv {

SocketSlot::~SocketSlot()
{
    // No other user can exist when the object goes.
    if (m_sock >= 0)
        CloseSocket(m_sock);
}

void SocketSlot::Reset(int sock)
{
    {
        // Wake users blocked in a receive on the old socket so they let go of the lock.
        std::shared_lock lock(m_mutex);
        ShutdownSocket(m_sock);
    }
    std::unique_lock lock(m_mutex);
    CloseSocket(m_sock);
    m_sock = sock;
    m_dead = false;
    if (sock >= 0)
        ++m_generation;
}

void SocketSlot::Shutdown()
{
    {
        std::shared_lock lock(m_mutex);
        ShutdownSocket(m_sock);
    }
    // The dead mark waits for users that are now waking up; none of them blocks any more.
    std::unique_lock lock(m_mutex);
    m_dead = true;
}

bool SocketSlot::IsOpen() const
{
    std::shared_lock lock(m_mutex);
    return m_sock >= 0 && !m_dead;
}

uint64_t SocketSlot::Generation() const
{
    std::shared_lock lock(m_mutex);
    return m_generation;
}

int SocketSlot::Number() const
{
    std::shared_lock lock(m_mutex);
    return m_dead ? -1 : m_sock;
}

}  // namespace lv
