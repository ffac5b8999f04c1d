#pragma once
// Recording from the video area: the camera's compressed frames, as the stream thread receives
// them, written into a file by a writer thread of the recorder's own (RecordingFile). The stream
// thread never waits for the writer: it copies each frame into a bounded queue and goes on. A
// writer that falls far behind (a slow or full disk) gets frames dropped, from the frame that
// finds the queue full up to the next key frame that finds room, so the file goes on decodably;
// the trace says so each time.
//
// Thread rules: Start and Stop on the UI thread; OnVideoFrame on the stream thread (any number
// of connections one after another); the writer thread runs between Start and Stop.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "video/frame_tap.h"

namespace lv {

class RecordingFile;

class StreamRecorder final : public FrameTap {
public:
    // How far the writer may fall behind before frames are dropped: 10 s of a 25 fps camera, or
    // 64 MiB of frames, whichever comes first.
    static constexpr size_t kMaxQueuedFrames = 250;
    static constexpr size_t kMaxQueuedBytes = size_t{64} << 20;

    StreamRecorder(size_t maxQueuedFrames = kMaxQueuedFrames, size_t maxQueuedBytes = kMaxQueuedBytes);
    ~StreamRecorder() override;   // Stop()
    StreamRecorder(const StreamRecorder&) = delete;
    StreamRecorder& operator=(const StreamRecorder&) = delete;

    // UI thread. Opens `path` and starts the writer; the file gets the frames from the next key
    // frame on. An empty text on success, else why not (nothing started).
    std::string Start(const std::string& path);
    // UI thread. The writer writes what is queued, completes the file and ends. Returns an empty
    // text, or why the recording ended early (the stream changed, a write failed).
    std::string Stop();
    // Between Start and Stop (also after the file ended early, until Stop).
    bool recording() const { return m_recording.load(std::memory_order_acquire); }
    const std::string& path() const { return m_path; }   // UI thread
    // CLOCK_MONOTONIC of the last Start (UI thread).
    int64_t startedNs() const { return m_startedNs; }

    // Stream thread.
    void OnVideoFrame(const CompressedFrame& frame) override;

    // Any thread: frames written to the file and dropped since Start.
    uint64_t framesWritten() const { return m_written.load(std::memory_order_relaxed); }
    uint64_t framesDropped() const { return m_dropped.load(std::memory_order_relaxed); }

    // Tests: runs before the writer writes each frame, on the writer thread (a slow disk).
    void setWriterHook(std::function<void()> hook) { m_writerHook = std::move(hook); }

private:
    struct Item {
        std::vector<uint8_t> bytes;
        CompressedFrame frame;   // data points into bytes once queued
    };

    void WriterLoop(std::unique_ptr<RecordingFile> file);

    const size_t m_maxFrames;
    const size_t m_maxBytes;
    std::function<void()> m_writerHook;   // set before Start, read by the writer

    // Set by Start/Stop (UI), read by the stream thread and anyone; atomic.
    std::atomic<bool> m_recording{false};
    std::atomic<uint64_t> m_written{0};   // writer
    std::atomic<uint64_t> m_dropped{0};   // stream thread

    std::mutex m_mutex;                 // guards the four below
    std::condition_variable m_wake;     // a frame was queued, or Stop
    std::deque<Item> m_queue;
    size_t m_queuedBytes = 0;
    bool m_stopping = false;

    // Stream thread only.
    bool m_waitingForKey = true;       // nothing is queued until a key frame comes
    bool m_dropping = false;           // dropping until a key frame finds room
    uint64_t m_droppedNow = 0;         // in the current run of drops

    // UI thread only.
    std::string m_path;
    int64_t m_startedNs = 0;
    std::string m_error;                // written by the writer before it ends; read after join
    std::thread m_writer;
};

}  // namespace lv
