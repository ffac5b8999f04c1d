#pragma once
// The display side of the benchmark: a RenderTarget that notes the moment each picture is
// handed to the display (pictureReady, on the stream thread inside DrawFrame) and takes the
// picture at once, as a display that is always ready would, so that every DrawFrame wakes it.
// It also reads the process's CPU time at two pictures, which brackets the measured frames.
#include <time.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "process_meter.h"
#include "video/renderer.h"

namespace lv::bench {

class PictureClock : public RenderTarget {
public:
    // `benchThread` is the CPU clock of the benchmark's own thread (pthread_getcpuclockid), read
    // with the process's so that its polling can be taken out of the client's figure.
    // Without it, nothing is taken out.
    PictureClock(CVideoRender& renderer, std::optional<clockid_t> benchThread)
        : m_renderer(renderer), m_benchThread(benchThread)
    {
    }

    // Before a connection: the next `frames` pictures are timed; CPU is read at picture
    // `firstMeasured` - 1 and at the last one, so frames firstMeasured .. frames-1 are measured.
    void arm(int frames, int firstMeasured);
    // Pictures handed over since arm().
    int pictures() const { return m_count.load(std::memory_order_acquire); }
    // CLOCK_MONOTONIC nanoseconds of picture `i` (i < pictures()).
    int64_t readyAtNs(int i) const { return m_readyNs[static_cast<size_t>(i)]; }
    // Valid once pictures() has reached the armed count.
    CpuTimes cpuBefore() const { return m_cpuBefore; }
    CpuTimes cpuAfter() const { return m_cpuAfter; }
    // The same span on the stream thread alone (the thread that hands the pictures over).
    double streamThreadSeconds() const { return m_threadAfter - m_threadBefore; }
    // The same span on the benchmark's thread.
    double benchThreadSeconds() const { return m_benchAfter - m_benchBefore; }
    // Whether the last picture showed something other than the black of an undecoded stream.
    bool lastPictureDecoded() const { return m_lastDecoded; }

    void pictureReady() override;
    // The display clears its area: it takes the (empty) picture, letting go of the one it showed.
    void surfacesReleased() override;

private:
    CVideoRender& m_renderer;
    const std::optional<clockid_t> m_benchThread;
    // Written by arm() (main thread) while no stream connection exists; then only by the stream
    // thread, inside pictureReady, before the release store of m_count that publishes them.
    std::vector<int64_t> m_readyNs;
    int m_frames = 0;
    int m_firstMeasured = 0;
    CpuTimes m_cpuBefore;
    CpuTimes m_cpuAfter;
    double m_threadBefore = 0;
    double m_threadAfter = 0;
    double m_benchBefore = 0;
    double m_benchAfter = 0;
    bool m_lastDecoded = false;
    // Written by the stream thread (release), read by the main thread (acquire).
    std::atomic<int> m_count{0};
};

}  // namespace lv::bench
