#pragma once
// Saving pictures as PNG without holding up the thread that asks: the conversion and the PNG
// encoder (a few hundred milliseconds for a 1080p picture) run on the saver's own worker thread,
// one picture after another, and each result comes back on the owner's thread through its
// dispatcher. The picture is held by reference, so the stream goes on meanwhile.
//
// Thread rules: Save, busy and the destructor on the owner's thread. The destructor lets every
// save asked for finish (the operator's file is written) and joins the worker; results not yet
// delivered by then are dropped, never delivered to an owner that is gone.

#include <functional>
#include <memory>
#include <string>

#include "base/job_runner.h"
#include "video/video_picture.h"

namespace lv {

class PictureSaver {
public:
    // Empty text on success, else what went wrong (WritePng's words).
    using Done = std::function<void(const std::string& why)>;

    explicit PictureSaver(Dispatcher& owner);
    ~PictureSaver();
    PictureSaver(const PictureSaver&) = delete;
    PictureSaver& operator=(const PictureSaver&) = delete;

    // Writes `picture` to `path` on the worker; `done` runs on the owner's thread afterwards.
    void Save(VideoPicture picture, std::string path, Done done);
    // From Save until its result has been delivered.
    bool busy() const;

private:
    Dispatcher& m_owner;
    std::unique_ptr<JobRunner> m_jobs;   // made at the first save: no idle thread before
};

}  // namespace lv
