/*
 * Drives one camera through a lumivane-cli run on the main thread. Start sets the deadline and
 * starts the session's threads. OnEvent folds session events into CameraFacts, and the first time
 * the verb's needs are met, StartWork runs the verb once as a job. The job's outcome comes back on
 * the main thread, fills the report's fields and finishes the task. Finish takes effect only once;
 * after it, events, outcomes and progress are ignored. TimeOut, Stop and StopJobs are called by
 * the task's owner, with StopJobs only after the threads are joined.
 */
#include "cli/camera_task.h"

#include <algorithm>
#include <chrono>

#include "base/overloaded.h"
#include "cli/verbs.h"

namespace lv::cli {

namespace {

// What a verb's job hands back to the main thread.
struct WorkOutcome {
    // Empty when the verb succeeded.
    std::string error;
    Json fields;
};
}  // namespace

CameraTask::CameraTask(std::string address, const CliOptions& options, const VerbSpec& verb, Dispatcher& main,
                       std::shared_ptr<SessionObserver> observer)
    : m_options(options),
      m_verb(verb),
      m_recorder(verb.records ? std::make_unique<StreamRecorder>() : nullptr),
      m_session(CameraSession::Create({address, options.streamPort, options.controlPort, CIPCameraStream::kUdpPort},
                                      std::move(observer), {.frames = m_recorder.get()})),
      m_jobs(main)
{
    // `address` is moved only here, after the initializer list has used it for the session's
    // endpoint.
    m_report.address = std::move(address);
}

CameraTask::~CameraTask() = default;

bool CameraTask::Start(ThreadKeeper& keeper)
{
    // Counted from Start, not from construction; StartWork hands the job whatever is left of it.
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_options.timeoutMs);
    if (m_session->Start(keeper))
        return true;
    // Records the failure in the report so the camera is reported even though its session never
    // ran.
    Finish("cannot start the connection threads");
    return false;
}

void CameraTask::OnEvent(const SessionEvent& event)
{
    // After Finish, events change neither the facts nor the report.
    if (m_done)
        return;
    std::visit(Overloaded{
                   [this](const IdentityEvent& e) { m_facts.identity = e; },
                   [this](const StatusEvent& e) {
                       switch (e.status) {
                       case SessionStatus::kStreamUp: m_facts.streamUp = true; break;
                       case SessionStatus::kControlUp: m_facts.controlUp = true; break;
                       case SessionStatus::kEnded: break;
                       case SessionStatus::kControlDown:
                           // Tried again in a second; the deadline decides.
                           m_facts.controlUp = false;
                           m_facts.lastProblem = e.reason;
                           break;
                       case SessionStatus::kStreamDown:
                           // A stream drop clears the control flag as well, so NeedsMet fails
                           // until both come back.
                           m_facts.streamUp = m_facts.controlUp = false;
                           m_facts.lastProblem = e.reason;
                           // A transfer (or another long wait) holding the control connection
                           // goes on through the drop, and ends the run itself. So does one that
                           // held it and has just let it go: a camera that restarts closes both
                           // connections, and the transfer may see its own close first. Its
                           // reason ("Updating failed at 66 %: ...") is on its way and says more.
                           if (!m_options.wait && !e.controlHeld && !WorkHeldControl())
                               Finish(e.wasConnected ? "stream lost: " + e.reason : e.reason);
                           break;
                       }
                   },
                   [this](const HeadVersionEvent& e) { m_facts.headVersion = e.version; },
                   [](const auto&) {},
               },
               event.what);
    // Checked after every event, but the work starts only once; a later drop and reconnect does
    // not start it again.
    if (!m_done && !m_workStarted && NeedsMet())
        StartWork();
}

bool CameraTask::NeedsMet() const
{
    // Identity and the stream are needed by every kind of need.
    if (!m_facts.identity || !m_facts.streamUp)
        return false;
    switch (m_verb.needs) {
    case Needs::kStream: return true;
    case Needs::kControl: return m_facts.controlUp;
    case Needs::kControlAndHead:
        // A camera without PTZ in its caps does not wait for a head version.
        return m_facts.controlUp && (!m_facts.identity->identity.caps.ptz || m_facts.headVersion.has_value());
    }
    return false;
}

bool CameraTask::WorkHeldControl() const
{
    // Any control hold taken since the work began means the job used the control connection: 3
    // holds before and 4 now gives true.
    return m_workStarted && m_session->ControlHoldsTaken() > m_holdsBeforeWork;
}

void CameraTask::StartWork()
{
    m_workStarted = true;
    // Snapshotted before the job is queued, so every hold the job takes counts as its own.
    m_holdsBeforeWork = m_session->ControlHoldsTaken();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
    // Clamped at zero when the deadline has already passed.
    const int msLeft = static_cast<int>(std::max<int64_t>(left.count(), 0));
    // The job works on copies; the main thread keeps its own.
    m_jobs.run<WorkOutcome>(
        [session = m_session, facts = m_facts, &options = m_options, &verb = m_verb, msLeft,
         recorder = m_recorder.get()](JobContext& job) {
            WorkOutcome outcome;
            outcome.fields = Json::object();
            CameraWork work{*session, facts, options, job, outcome.fields, msLeft, recorder};
            outcome.error = verb.run(work);
            return outcome;
        },
        [this](WorkOutcome outcome) {
            // An outcome that arrives after a time-out or a stream loss has finished the camera is
            // discarded, so the first error stands.
            if (m_done)
                return;
            m_report.fields = std::move(outcome.fields);
            Finish(std::move(outcome.error));
        },
        [this](int percent, const std::string& step) {
            if (m_progress && !m_done)
                m_progress(m_report.address, step, percent);
        });
}

void CameraTask::Finish(std::string error)
{
    // The first call decides the report; later calls are ignored.
    if (m_done)
        return;
    m_done = true;
    m_report.ok = error.empty();
    m_report.error = std::move(error);
}

std::string CameraTask::Awaited() const
{
    // Checks run in NeedsMet's order, so the text names the first need still unmet.
    if (!m_facts.streamUp || !m_facts.identity) {
        std::string what = "waiting for the stream";
        if (!m_facts.lastProblem.empty())
            what += " (" + m_facts.lastProblem + ")";
        return what;
    }
    if (m_verb.needs != Needs::kStream && !m_facts.controlUp)
        return "waiting for the control connection on port " + std::to_string(m_options.controlPort);
    if (m_verb.needs == Needs::kControlAndHead && !m_facts.headVersion)
        return "waiting for the head version";
    return "waiting for the camera";
}

void CameraTask::TimeOut()
{
    // Produces, for example, "timed out waiting for the head version".
    if (!m_done)
        Finish("timed out " + Awaited());
}

void CameraTask::Stop()
{
    // Only signals the session and cancels the running job; the caller joins the threads
    // afterwards.
    m_session->Stop();
    m_jobs.cancelRunning();
}

void CameraTask::StopJobs() { m_jobs.stop(); }

}  // namespace lv::cli
