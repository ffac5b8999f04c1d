#pragma once
// One connection of the real client to the loopback camera: a camera session with the stream
// connection (and a control connection to a port that refuses it, so the control side only
// retries now and then), a real CVideoRender hands every picture to PictureClock. No sound.
#include <cstdint>
#include <string>
#include <vector>

#include "base/thread_keeper.h"
#include "loopback_camera.h"
#include "picture_clock.h"
#include "process_meter.h"
#include "video/renderer.h"

namespace lv::bench {

struct ClientRun {
    bool ok = false;           // every frame sent became a picture, and the last one was decoded
    int sent = 0;
    int pictures = 0;
    int measured = 0;          // frames in the measured span
    CpuTimes processPerFrame;  // the whole process, seconds
    double benchThreadPerFrame = 0;    // of that, the benchmark's own (main) thread
    double streamThreadPerFrame = 0;   // of that, the client's stream thread
    // The client: the process without the benchmark's thread, which only polls and plays an
    // idle user-interface thread.
    double clientPerFrame() const { return processPerFrame.total() - benchThreadPerFrame; }
    double latencyMedian = 0;  // ms, last byte written to pictureReady
    double latencyP99 = 0;
    double latencyMax = 0;
    double fps = 0;            // pictures per second over the measured span
    double rssMiB = 0;         // largest VmRSS seen while streaming
    double hwmMiB = 0;         // VmHWM at the end of the stream
    double rssAfterMiB = 0;    // VmRSS once the connection has ended, the surfaces are released and
                               // the heap is trimmed
    bool decoded = false;
};

class ClientRunner {
public:
    ClientRunner(std::string ip, int firstMeasured, LoopbackCamera& camera);
    // Stops the connection threads.
    ~ClientRunner();
    ClientRunner(const ClientRunner&) = delete;
    ClientRunner& operator=(const ClientRunner&) = delete;

    // Connects, receives every frame of stream `index`, disconnects as the network panel's
    // button does (the connections end, the renderer releases its surfaces).
    ClientRun Run(size_t index, bool paced);

private:
    const std::string m_ip;
    const int m_firstMeasured;
    LoopbackCamera& m_camera;
    ThreadKeeper m_threads;   // the session's connection threads
    CVideoRender m_renderer;
    PictureClock m_clock;
    const uint16_t m_controlPort;
};

// A port on `ip` where nothing listens: the client's control connection is refused there and
// tried again once a second, which is all the control side costs in this benchmark.
uint16_t RefusingPort(const std::string& ip);

// Nearest-rank percentile, p from 0 to 1 (0.5: the median, 1: the largest); 0 when empty.
double Percentile(std::vector<double> values, double p);

}  // namespace lv::bench
