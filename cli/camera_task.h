#pragma once
// One camera of a lumivane-cli run: its session, its job runner, what its events told so far,
// and its report. Everything here runs on the tool's main thread except the verb's work, which
// runs as a job.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/job_runner.h"
#include "base/thread_keeper.h"
#include "cli/cli_options.h"
#include "device/camera_session.h"
#include "video/stream_recorder.h"

namespace lv::cli {

struct VerbSpec;

using Json = nlohmann::ordered_json;

// What the camera's session reported so far.
struct CameraFacts {
    std::optional<IdentityEvent> identity;
    bool streamUp = false;
    bool controlUp = false;
    std::optional<std::string> headVersion;
    std::string lastProblem;   // the last reason a stream attempt failed or ended
};

struct CameraReport {
    std::string address;
    bool ok = false;
    std::string error;   // when !ok: one line, without the address
    Json fields = Json::object();
};

// Handed to a verb's work on the job thread.
struct CameraWork {
    CameraSession& session;
    const CameraFacts& facts;
    const CliOptions& options;
    JobContext& job;
    Json& fields;
    int msLeft;   // of the camera's time-out
    // The camera's compressed frames go to it from the stream thread; only for a verb that
    // records (VerbSpec::records), else null.
    StreamRecorder* recorder = nullptr;
};

class CameraTask {
public:
    CameraTask(std::string address, const CliOptions& options, const VerbSpec& verb, Dispatcher& main,
               std::shared_ptr<SessionObserver> observer);
    ~CameraTask();

    // Main thread, before Start: where the verb's progress reports go as they happen (the job's
    // step and percent: a transfer's stage, the dead-pixel procedure's rows), with this camera's
    // address.
    using ProgressSink = std::function<void(const std::string& address, const std::string& step, int percent)>;
    void SetProgressSink(ProgressSink sink) { m_progress = std::move(sink); }

    bool Start(ThreadKeeper& keeper);
    // Main thread: one event of this camera's session.
    void OnEvent(const SessionEvent& event);
    // Main thread: the time-out passed before the camera was done.
    void TimeOut();
    // Tells the session and the job to stop; the caller joins the threads afterwards.
    void Stop();
    // After the threads have been joined.
    void StopJobs();

    bool done() const { return m_done; }
    uint64_t sessionId() const { return m_session->id(); }
    const CameraReport& report() const { return m_report; }
    const CameraFacts& facts() const { return m_facts; }
    // The verb's work began: the camera was reached and may have been changed.
    bool workStarted() const { return m_workStarted; }

private:
    bool NeedsMet() const;
    bool WorkHeldControl() const;
    void StartWork();
    void Finish(std::string error);
    std::string Awaited() const;

    const CliOptions& m_options;
    const VerbSpec& m_verb;
    // Before the session: its stream thread writes into it until the thread is joined.
    std::unique_ptr<StreamRecorder> m_recorder;
    std::shared_ptr<CameraSession> m_session;
    JobRunner m_jobs;
    CameraFacts m_facts;
    CameraReport m_report;
    std::chrono::steady_clock::time_point m_deadline;
    ProgressSink m_progress;
    bool m_workStarted = false;
    uint64_t m_holdsBeforeWork = 0;   // the session's ControlHoldsTaken() as the work began
    bool m_done = false;
};

}  // namespace lv::cli
