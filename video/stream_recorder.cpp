#include "video/stream_recorder.h"

#include <utility>

#include "base/trace.h"
#include "video/recording_file.h"

namespace lv {

StreamRecorder::StreamRecorder(size_t maxQueuedFrames, size_t maxQueuedBytes)
    : m_maxFrames(maxQueuedFrames), m_maxBytes(maxQueuedBytes)
{
}

StreamRecorder::~StreamRecorder()
{
    Stop();
}

std::string StreamRecorder::Start(const std::string& path)
{
    if (recording())
        return "already recording into " + m_path;
    auto file = std::make_unique<RecordingFile>();
    if (std::string why = file->Open(path); !why.empty())
        return why;
    m_path = path;
    m_startedNs = MonotonicNs();
    m_error.clear();
    m_written.store(0, std::memory_order_relaxed);
    m_dropped.store(0, std::memory_order_relaxed);
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();
        m_queuedBytes = 0;
        m_stopping = false;
    }
    m_writer = std::thread([this, owned = std::move(file)]() mutable { WriterLoop(std::move(owned)); });
    m_recording.store(true, std::memory_order_release);
    Trace("Recording: started into %s\n", path.c_str());
    return {};
}

std::string StreamRecorder::Stop()
{
    if (!m_writer.joinable())
        return {};
    // From here the stream thread queues nothing more; the writer drains what is queued.
    m_recording.store(false, std::memory_order_release);
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_writer.join();
    Trace("Recording: stopped, %llu frames written, %llu dropped\n",
          static_cast<unsigned long long>(framesWritten()), static_cast<unsigned long long>(framesDropped()));
    return m_error;
}

void StreamRecorder::OnVideoFrame(const CompressedFrame& frame)
{
    if (!m_recording.load(std::memory_order_acquire)) {
        m_waitingForKey = true;
        m_dropping = false;
        return;
    }
    // A file starts at a key frame; what comes before it is not even queued.
    if (m_waitingForKey && !frame.keyFrame)
        return;
    m_waitingForKey = false;

    Item item;
    item.frame = frame;
    bool queued = false;
    size_t behind = 0;
    {
        std::unique_lock lock(m_mutex);
        behind = m_queue.size();
        const bool room = m_queue.size() < m_maxFrames && m_queuedBytes + frame.size <= m_maxBytes;
        // After a drop the file may go on only from a key frame: the frames between would not
        // decode without the ones dropped.
        if (room && (!m_dropping || frame.keyFrame)) {
            lock.unlock();
            // The copy is made outside the lock: the writer never waits for the stream thread.
            item.bytes.assign(frame.data, frame.data + frame.size);
            item.frame.data = item.bytes.data();
            lock.lock();
            m_queuedBytes += frame.size;
            m_queue.push_back(std::move(item));
            queued = true;
        }
    }
    if (queued) {
        m_wake.notify_one();
        if (m_dropping) {
            Trace("Recording: going on from a key frame after %llu dropped frames\n",
                  static_cast<unsigned long long>(m_droppedNow));
            m_dropping = false;
        }
        return;
    }
    if (!m_dropping) {
        Trace("Recording: the writer is %zu frames behind; frames are dropped until the next key frame\n", behind);
        m_dropping = true;
        m_droppedNow = 0;
    }
    ++m_droppedNow;
    m_dropped.fetch_add(1, std::memory_order_relaxed);
}

void StreamRecorder::WriterLoop(std::unique_ptr<RecordingFile> file)
{
    bool writing = true;
    for (;;) {
        Item item;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                break;   // stopping, and everything queued is written
            item = std::move(m_queue.front());
            m_queue.pop_front();
            m_queuedBytes -= item.frame.size;
        }
        if (m_writerHook)
            m_writerHook();
        // A file that took no more (the stream changed, the disk failed) ends as it is; the rest
        // of the queue is let go.
        if (writing && !file->Write(item.frame))
            writing = false;
        m_written.store(file->framesWritten(), std::memory_order_relaxed);
    }
    file->Finish();
    m_written.store(file->framesWritten(), std::memory_order_relaxed);
    m_error = file->error();
}

}  // namespace lv
