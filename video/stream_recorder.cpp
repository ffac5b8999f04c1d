#include "video/stream_recorder.h"

#include <utility>

#include "base/trace.h"
#include "video/recording_file.h"

namespace lv {

StreamRecorder::StreamRecorder(size_t maxQueuedFrames, size_t maxQueuedBytes)
    : m_nMaxFrames(maxQueuedFrames), m_nMaxBytes(maxQueuedBytes)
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
    m_nStartedNs = MonotonicNs();
    m_error.clear();
    m_nWritten.store(0, std::memory_order_relaxed);
    m_nDropped.store(0, std::memory_order_relaxed);
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();
        m_nQueuedBytes = 0;
        m_bStopping = false;
    }
    m_writer = std::thread([this, owned = std::move(file)]() mutable { WriterLoop(std::move(owned)); });
    m_bRecording.store(true, std::memory_order_release);
    Trace("Recording: started into %s\n", path.c_str());
    return {};
}

std::string StreamRecorder::Stop()
{
    if (!m_writer.joinable())
        return {};
    // From here the stream thread queues nothing more; the writer drains what is queued.
    m_bRecording.store(false, std::memory_order_release);
    {
        std::lock_guard lock(m_mutex);
        m_bStopping = true;
    }
    m_wake.notify_all();
    m_writer.join();
    Trace("Recording: stopped, %llu frames written, %llu dropped\n",
          static_cast<unsigned long long>(framesWritten()), static_cast<unsigned long long>(framesDropped()));
    return m_error;
}

void StreamRecorder::OnVideoFrame(const CompressedFrame& frame)
{
    if (!m_bRecording.load(std::memory_order_acquire)) {
        m_bWaitingForKey = true;
        m_bDropping = false;
        return;
    }
    // A file starts at a key frame; what comes before it is not even queued.
    if (m_bWaitingForKey && !frame.keyFrame)
        return;
    m_bWaitingForKey = false;

    Item item;
    item.frame = frame;
    bool queued = false;
    size_t behind = 0;
    {
        std::unique_lock lock(m_mutex);
        behind = m_queue.size();
        const bool room = m_queue.size() < m_nMaxFrames && m_nQueuedBytes + frame.size <= m_nMaxBytes;
        // After a drop the file may go on only from a key frame: the frames between would not
        // decode without the ones dropped.
        if (room && (!m_bDropping || frame.keyFrame)) {
            lock.unlock();
            // The copy is made outside the lock: the writer never waits for the stream thread.
            item.bytes.assign(frame.data, frame.data + frame.size);
            item.frame.data = item.bytes.data();
            lock.lock();
            m_nQueuedBytes += frame.size;
            m_queue.push_back(std::move(item));
            queued = true;
        }
    }
    if (queued) {
        m_wake.notify_one();
        if (m_bDropping) {
            Trace("Recording: going on from a key frame after %llu dropped frames\n",
                  static_cast<unsigned long long>(m_nDroppedNow));
            m_bDropping = false;
        }
        return;
    }
    if (!m_bDropping) {
        Trace("Recording: the writer is %zu frames behind; frames are dropped until the next key frame\n", behind);
        m_bDropping = true;
        m_nDroppedNow = 0;
    }
    ++m_nDroppedNow;
    m_nDropped.fetch_add(1, std::memory_order_relaxed);
}

void StreamRecorder::WriterLoop(std::unique_ptr<RecordingFile> file)
{
    bool writing = true;
    for (;;) {
        Item item;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_bStopping || !m_queue.empty(); });
            if (m_queue.empty())
                break;   // stopping, and everything queued is written
            item = std::move(m_queue.front());
            m_queue.pop_front();
            m_nQueuedBytes -= item.frame.size;
        }
        if (m_writerHook)
            m_writerHook();
        // A file that took no more (the stream changed, the disk failed) ends as it is; the rest
        // of the queue is let go.
        if (writing && !file->Write(item.frame))
            writing = false;
        m_nWritten.store(file->framesWritten(), std::memory_order_relaxed);
    }
    file->Finish();
    m_nWritten.store(file->framesWritten(), std::memory_order_relaxed);
    m_error = file->error();
}

}  // namespace lv
