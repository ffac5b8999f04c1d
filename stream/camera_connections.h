#pragma once
// The connection steps of the network panel's Connect and Disconnect buttons, and the stop of
// the connection threads at program exit.

#include <cstdint>
#include <string>

namespace lv {

struct CameraPorts {
    uint16_t stream = 9001;
    uint16_t control = 9000;
    uint16_t udp = 9093;   // bound locally by the stream connection
};

// Creates the stream and control connections for `ip`, publishes them in g_pCameraStream and
// g_pCameraControl and starts their threads, stream first. Does nothing and returns false while
// either global is still set (a second press, or the threads of a Disconnect still ending).
bool ConnectCamera(const std::string& ip, const CameraPorts& ports = {});

// Tells both connections to end: m_bRun of both and m_bConnected of the stream are cleared,
// and waits of their threads are woken. Each thread then ends within about 50 ms, clears its
// global and lets its object go. Only when a stream connection exists, as the button does.
void DisconnectCamera();

// At program exit, before static objects go: stops every connection thread and joins it.
void StopConnectionThreads();

}  // namespace lv
