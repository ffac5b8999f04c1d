#pragma once
// One recording: the camera's H.264 or MPEG-4 frames remuxed with libavformat into a Matroska
// file (or MP4 for a name ending in .mp4), as they came, without decoding or encoding them. The
// file starts at a key frame; each frame's time is its arrival time, counted from the first.
// Made for files that stay readable when the program is killed while it writes: Matroska with a
// cluster a second, MP4 as fragments starting at each key frame; either is flushed to the file
// as each cluster or fragment is done, so a kill loses at most the last second.
//
// Not thread-safe: the recorder's writer thread owns one after Open.

#include <cstdint>
#include <string>

#include "video/frame_tap.h"

struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace lv {

class RecordingFile {
public:
    RecordingFile() = default;
    ~RecordingFile();   // Finish()
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // Opens `path` for writing; an empty text when it could, else why not. Nothing is written
    // before the first key frame.
    std::string Open(const std::string& path);
    // One frame, the bytes of `frame` (its data is not kept). Frames before the first key frame
    // are left out. False once the file cannot take more: a write failed, or the stream changed
    // codec or size (see error()).
    bool Write(const CompressedFrame& frame);
    // Writes the last frame and the file's index; the file is complete. Idempotent.
    void Finish();

    bool started() const { return m_stream != nullptr; }
    uint64_t framesWritten() const { return m_written; }
    // Why the file took no more frames, empty while it does.
    const std::string& error() const { return m_error; }

    // Whether a name is written as MP4 (.mp4, .m4v, .mov), else Matroska.
    static bool IsMp4Name(const std::string& path);

private:
    bool Begin(const CompressedFrame& frame);
    bool WritePending(int64_t duration);
    bool Fail(const std::string& why);

    std::string m_path;
    AVFormatContext* m_format = nullptr;
    AVStream* m_stream = nullptr;       // made at the first key frame
    AVPacket* m_pending = nullptr;      // held back until the next frame gives its duration
    bool m_headerWritten = false;
    bool m_finished = false;
    int m_codec = -1;
    int m_width = 0;
    int m_height = 0;
    int64_t m_firstNs = 0;
    int64_t m_lastPts = -1;
    uint64_t m_written = 0;
    std::string m_error;
};

}  // namespace lv
