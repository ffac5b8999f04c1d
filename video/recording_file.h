#pragma once
// One recording: the camera's H.264 or MPEG-4 frames remuxed with libavformat into a Matroska
// file (or MP4 for a name ending in .mp4), as they came, without decoding or encoding them. The
// file starts at a key frame; each frame's time is its arrival time, counted from the first.
// The frame rate the file declares is the camera's own, measured from the arrival of the
// frames of its first second (cameras run at 25 or 30 fps, or at a half, a third or a quarter
// of that with frame-rate reduction); that first second is held back until it is measured.
// Made for files that stay readable when the program is killed while it writes: Matroska with a
// cluster a second, MP4 as fragments starting at each key frame; either is flushed to the file
// as each cluster or fragment is done, so a kill loses at most the last two seconds.
//
// Not thread-safe: the recorder's writer thread owns one after Open.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    // Frames the file has taken for good: all but the newest, which waits for the next frame to
    // give its duration.
    uint64_t framesWritten() const;
    // Why the file took no more frames, empty while it does.
    const std::string& error() const { return m_error; }

    // Whether a name is written as MP4 (.mp4, .m4v, .mov), else Matroska.
    static bool IsMp4Name(const std::string& path);
    // The frame rate that frames arriving at these times (CLOCK_MONOTONIC ns, one per frame, in
    // order) tell; 0 for fewer than two frames.
    static double MeasuredRate(const std::vector<int64_t>& arrivalsNs);
    // The rate a file declares for a measured one: within 1 % of a whole or half number of
    // frames per second it is that number, else the measure to a thousandth. 0/1 for none.
    static void DeclaredRate(double rate, int& num, int& den);

private:
    bool Begin(const CompressedFrame& frame);
    bool Hold(AVPacket* packet);
    bool WriteHeader();
    bool Pass(AVPacket* packet);
    bool WritePending(int64_t duration);
    bool Fail(const std::string& why);

    std::string m_path;
    AVFormatContext* m_format = nullptr;
    AVStream* m_stream = nullptr;       // made at the first key frame
    AVPacket* m_pending = nullptr;      // held back until the next frame gives its duration
    // The first second of frames, held until their arrival has told the frame rate.
    std::vector<AVPacket*> m_leadIn;
    size_t m_leadInBytes = 0;
    int64_t m_lastNs = 0;               // arrival of the newest frame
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
