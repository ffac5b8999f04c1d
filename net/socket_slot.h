#pragma once
// A connection's socket as several threads see it. Its owner thread opens and closes it; other
// threads send and receive on it, or end the connection, through Use() and Shutdown().
//
// Why: a descriptor closed by one thread while another is about to call send or recv on its
// number can reach an unrelated socket that reuses the number. So only the owner closes, and
// only after a shutdown has woken every blocked user and under the exclusive lock that no user
// holds. A thread that must "close" the socket of another shuts it down and marks it dead; the
// owner closes it later (at its next connect, or when the object goes).

#include <cstdint>
#include <shared_mutex>
#include <utility>

namespace lv {

class SocketSlot {
public:
    SocketSlot() = default;
    ~SocketSlot();
    SocketSlot(const SocketSlot&) = delete;
    SocketSlot& operator=(const SocketSlot&) = delete;

    // Owner: puts `sock` (or none) in place of the current socket, which is shut down, waited
    // for and closed.
    void Reset(int sock);
    void Close() { Reset(-1); }

    // Any thread: runs fn(sock) while the socket cannot be closed. sock is -1 when there is no
    // socket or it is dead. Keep fn to one socket call.
    template <class Fn>
    auto Use(Fn&& fn) const
    {
        std::shared_lock lock(m_mutex);
        return std::forward<Fn>(fn)(m_dead ? -1 : m_sock);
    }

    // Any thread: as Use, but fn gets -1 unless the socket in place is still the one that was
    // in place when Generation() returned `generation`: a user that must stay on one connection
    // (a firmware image) never reaches the next one.
    template <class Fn>
    auto UseOnly(uint64_t generation, Fn&& fn) const
    {
        std::shared_lock lock(m_mutex);
        return std::forward<Fn>(fn)(m_dead || m_generation != generation ? -1 : m_sock);
    }
    // Any thread: counts the sockets put in place so far.
    uint64_t Generation() const;

    // Any thread: ends the connection for every user and marks the socket dead; sends and
    // receives fail from now on. The number stays taken until the owner closes it.
    void Shutdown();

    // Any thread: whether a live socket is in place.
    bool IsOpen() const;
    // The descriptor number, for trace lines and the owner's own calls; -1 for none or dead.
    int Number() const;

private:
    mutable std::shared_mutex m_mutex;   // Use/Shutdown hold it shared, Reset exclusive
    int m_sock = -1;                     // written by the owner (Reset) under the exclusive lock
    bool m_dead = false;                 // written by Reset and Shutdown under the exclusive lock
    uint64_t m_generation = 0;           // written by Reset under the exclusive lock
};

}  // namespace lv
