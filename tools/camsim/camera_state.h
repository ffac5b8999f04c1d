#pragma once
// What the simulated camera's control side changes and its stream side shows: the state of the
// IR-cut filter and the lights (the picture reacts to them), the network identity (discovery
// reports it), and the "rebooting" window in which both ports drop and refuse clients.
// Every field is an atomic: the control server, the stream server and the discovery responder
// each run on threads of their own.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace camsim {

struct CameraState {
    std::atomic<int> irCut{1};        // last 1:84 argument
    std::atomic<int> lightOff{1};     // last 1:83 argument: 0 on, 1 off
    std::atomic<int> irCutMode{1};    // last 1:82 argument

    // Network identity as set by 2:0 and 2:5 and reported by discovery.
    std::mutex identityMutex;                       // guards ip and mac
    std::array<uint8_t, 4> ip{127, 0, 0, 1};
    std::array<uint8_t, 6> mac{0x00, 0x00, 0x12, 0x34, 0x56, 0x78};

    // Incremented on every 1:42 / 1:73; both servers drop their clients when it changes and
    // refuse new ones until rebootUntil passes.
    std::atomic<uint32_t> rebootGeneration{0};
    std::atomic<int64_t> rebootUntilMs{0};   // steady_clock milliseconds

    static int64_t NowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Firmware data messages (1:43, 1:45, 0:102 chunks) the control port has received this
    // run: the stream port's faults can strike at a chosen point of a transfer.
    std::atomic<uint64_t> firmwareChunks{0};

    // The control messages received this run, by class:code, so that a stream fault can wait
    // for one of them.
    void noteReceived(int cls, int code)
    {
        if (const int at = ReceivedIndex(cls, code); at >= 0)
            m_received[static_cast<size_t>(at)] = true;
    }
    bool hasReceived(int cls, int code) const
    {
        const int at = ReceivedIndex(cls, code);
        return at >= 0 && m_received[static_cast<size_t>(at)].load();
    }

    bool rebooting() const { return NowMs() < rebootUntilMs.load(); }
    void reboot(int downtimeMs)
    {
        rebootUntilMs = NowMs() + downtimeMs;
        ++rebootGeneration;
    }

private:
    static constexpr int kClasses = 3;   // head, camera, network
    static constexpr int kCodes = 256;
    static int ReceivedIndex(int cls, int code)
    {
        return cls >= 0 && cls < kClasses && code >= 0 && code < kCodes ? cls * kCodes + code : -1;
    }
    std::array<std::atomic<bool>, kClasses * kCodes> m_received{};
};

}  // namespace camsim
