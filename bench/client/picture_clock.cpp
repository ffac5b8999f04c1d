/*
 * Times each picture handed to the display on the stream thread and snapshots process,
 * stream-thread and bench-thread CPU time at two picture indices set by arm(). Results are written
 * before a release store of the picture count, which the main thread reads with acquire.
 */
#include "picture_clock.h"

#include <time.h>

#include <algorithm>

namespace lv::bench {

namespace {
int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

double CpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The stream shows black until its first picture is decoded; a decoded test pattern has other
// luma values across any middle row.
bool ShowsPicture(const ShownPicture& shown)
{
    const VideoPicture& p = shown.picture;
    if (!p || !p.decoded())
        return false;
    // Start of the middle row of the luma plane.
    const uint8_t* row = p.plane(0) + static_cast<size_t>(p.height() / 2) * static_cast<size_t>(p.stride(0));
    // In YUYV, luma sits in every other byte; 16 is video-range black.
    const int step = p.layout() == PictureLayout::Yuyv ? 2 : 1;
    for (int x = 0; x < p.width(); ++x)
        if (row[step * x] != 16)
            return true;
    return false;
}
}  // namespace

void PictureClock::arm(int frames, int firstMeasured)
{
    m_readyNs.assign(static_cast<size_t>(std::max(frames, 0)), 0);
    m_frames = frames;
    // For example, frames 100 and firstMeasured 0 give 1; frames 1 gives 1 as well, keeping the
    // upper bound at least 1.
    m_firstMeasured = std::clamp(firstMeasured, 1, std::max(frames - 1, 1));
    m_cpuBefore = {};
    m_cpuAfter = {};
    m_threadBefore = 0;
    m_threadAfter = 0;
    m_benchBefore = 0;
    m_benchAfter = 0;
    m_lastDecoded = false;
    m_count.store(0, std::memory_order_release);
}

void PictureClock::pictureReady()
{
    const int64_t now = MonotonicNs();
    // Only the stream thread writes m_count after arm(), so a relaxed load sees its own last
    // store.
    const int i = m_count.load(std::memory_order_relaxed);
    // Pictures past the armed count are neither timed nor taken.
    if (i >= m_frames)
        return;
    m_readyNs[static_cast<size_t>(i)] = now;
    if (i == m_firstMeasured - 1) {
        m_cpuBefore = ProcessCpu();
        m_threadBefore = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        m_benchBefore = m_benchThread ? CpuSeconds(*m_benchThread) : 0;
    }
    const ShownPicture shown = m_renderer.TakePicture();
    if (i == m_frames - 1) {
        m_cpuAfter = ProcessCpu();
        m_threadAfter = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        m_benchAfter = m_benchThread ? CpuSeconds(*m_benchThread) : 0;
        m_lastDecoded = ShowsPicture(shown);
    }
    // Publishes this picture's time and any CPU readings to pictures().
    m_count.store(i + 1, std::memory_order_release);
}

void PictureClock::surfacesReleased() { m_renderer.TakePicture(); }

}  // namespace lv::bench
