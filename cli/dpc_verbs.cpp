// The dead-pixel verb of lumivane-cli: where the camera stands in its dead-pixel procedure, as
// the connect reads it, and with --run the whole procedure driven to its end by the rules the
// window follows, each message row printed as the operator would see it.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/verbs.h"
#include "ops/dpc_procedure.h"
#include "ops/dpc_search_wait.h"
#include "ops/operator_texts.h"
#include "ops/camera_commands.h"
#include "ops/camera_operations.h"

namespace lv::cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMs = 20;
// The state is read by the connect's last query: a camera that does not know it is found out
// after the connection's 10 s, behind a dome's two queries before it.
constexpr int kStateTimeoutMs = budget::WithQueries(0);
// The whole procedure: up to two searches of five minutes each, four connects that read the
// state, and three restarts of the camera, each of which may take the better part of a minute.
constexpr int kRunTimeoutMs = 15 * 60 * 1000;
constexpr int kRestartMs = 45000;
static_assert(kRunTimeoutMs >= 2 * CIPCameraControl::kDpcSearchTimeoutMs + 4 * kStateTimeoutMs + 3 * kRestartMs);

// The procedure's display as the tool keeps it: each row goes out as a line of the camera's
// report while it runs, and the button the operator could press next is remembered.
class ReportDisplay : public DpcDisplay {
public:
    ReportDisplay(CameraWork& work, bool live) : m_work(work), m_live(live) {}

    void ShowRow(int row) override
    {
        m_row = row;
        m_rows.push_back(DpcMessageText(row));
        if (m_live)
            m_work.job.progress(0, m_rows.back());
    }
    void ShowHint(int row) override { m_hint = row; }
    void Offer(int stage) override
    {
        m_enabled.reset();
        if (stage == 1)
            m_enabled = DpcButton::kMode;
        else if (stage == 2)
            m_enabled = DpcButton::kSearch;
        else if (stage == 3)
            m_enabled = DpcButton::kDelete;
    }
    void Disable(DpcButton button) override
    {
        if (m_enabled == button)
            m_enabled.reset();
    }
    void SetActive(bool active) override { m_work.session.SetDpcActive(active); }

    std::optional<DpcButton> enabled() const { return m_enabled; }
    int row() const { return m_row; }
    int hint() const { return m_hint; }
    const std::vector<std::string>& rows() const { return m_rows; }

private:
    CameraWork& m_work;
    const bool m_live;   // rows are printed as they come
    std::optional<DpcButton> m_enabled;
    int m_row = 1;
    int m_hint = 0;
    std::vector<std::string> m_rows;
};

class DpcRun {
public:
    explicit DpcRun(CameraWork& work)
        : m_work(work), m_display(work, work.options.run), m_deadline(Clock::now() + std::chrono::milliseconds(work.msLeft))
    {
    }

    // The state the connect read; the answer for the plain verb.
    std::string ReadState()
    {
        if (!AwaitState())
            return "no dead-pixel state within the time-out";
        if (m_state.outcome.stage == DpcQueryOutcome::Stage::kNotSent)
            return "the dead-pixel query could not be sent";
        return {};
    }

    // Presses the button the rules offer, step after step, until the last one.
    std::string Drive()
    {
        for (;;) {
            if (m_work.job.stopRequested())
                return "stopped";
            const std::optional<DpcButton> next = m_display.enabled();
            if (!next) {
                std::string why = "the procedure stopped at \"" + std::string(DpcMessageText(m_display.row())) + "\"";
                return m_problem.empty() ? why : why + " (" + m_problem + ")";
            }
            std::string error;
            switch (*next) {
            case DpcButton::kMode: error = EnterMode(); break;
            case DpcButton::kSearch: error = Search(); break;
            case DpcButton::kDelete:
                // The last step: the camera applies the correction and restarts.
                if (!Sent(ops::DeleteDeadPixels(&m_work.session)))
                    return SendFailure(cmd::kDpcDelete);
                Procedure().DeleteSent();
                return {};
            }
            if (!error.empty())
                return error;
        }
    }

    void Report(bool withRows) const
    {
        Json& f = m_work.fields;
        const DpcQueryOutcome& last = m_state.outcome;
        if (last.stage == DpcQueryOutcome::Stage::kAnswered)
            f["mode"] = last.info.curDpcMode;
        else
            f["mode"] = nullptr;
        f["state"] = DpcStateName(last);
        f["message"] = DpcMessageText(m_display.row());
        f["hint"] = DpcHintText(m_display.hint());
        if (withRows)
            f["rows"] = m_display.rows();
    }

private:
    DpcProcedure Procedure()
    {
        // The handshake's camera, as the work began: the stream may be down when an answer
        // arrives.
        DpcCamera camera;
        if (const auto& identity = m_work.facts.identity) {
            camera.ptz = identity->identity.caps.ptz;
            camera.camType = identity->identity.camType;
        }
        return DpcProcedure(m_progress, m_display, camera);
    }

    int MsLeft() const
    {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count());
    }

    // Waits for a state query newer than the last one seen and applies it, as the window does
    // when the session reports it.
    bool AwaitState()
    {
        for (;;) {
            const CameraSession::DpcStateRecord record = m_work.session.LastDpcState();
            if (record.number > m_state.number) {
                m_state = record;
                DpcProcedure procedure = Procedure();
                procedure.QueryStarted();
                procedure.QueryEnded(record.outcome);
                return true;
            }
            if (MsLeft() <= 0 || !m_work.job.sleepFor(kPollMs))
                return false;
        }
    }

    static bool Sent(ops::OpResult result) { return result == ops::OpResult::kSent; }
    static std::string SendFailure(CameraCommand command) { return CommandText(command) + " could not be sent"; }

    std::string EnterMode()
    {
        if (!Sent(ops::EnterDpcMode(&m_work.session)))
            return SendFailure(cmd::kDpcEnterMode);
        Procedure().ModeSent();
        // The camera restarts in its dead-pixel mode; the next connect reads where it stands.
        return AwaitState() ? std::string() : "the camera did not come back after 1:73";
    }

    std::string Search()
    {
        DpcProcedure procedure = Procedure();
        const DpcSearchPath path = procedure.BeginSearch();
        if (path == DpcSearchPath::kNothing)
            return "mode " + std::to_string(m_progress.info.curDpcMode) + " takes no search step";
        if (WaitsForReply(path)) {
            const DpcReading reading = WaitForSearchAnswer(m_work.session, path, m_work.job.stopToken());
            m_problem = reading.failure ? QueryFailureText(*reading.failure) : "";
            if (procedure.EndSearch(path, reading) != DpcTimeoutTrouble::kNone)
                return std::string(kDpcTimeoutTrouble);
            return {};
        }
        if (!Sent(ops::DpcSearchStep(&m_work.session)))
            return SendFailure(cmd::kDpcSearchStep);
        procedure.EndSearch(path);
        if (path != DpcSearchPath::kSecondHardware)
            return {};
        // The camera restarts after its second search; the next connect reads where it stands.
        return AwaitState() ? std::string() : "the camera did not come back after its second search";
    }

    CameraWork& m_work;
    ReportDisplay m_display;
    DpcProgress m_progress;
    CameraSession::DpcStateRecord m_state;
    std::string m_problem;   // why the last search got no answer
    Clock::time_point m_deadline;
};

std::string CheckDpc(const CliOptions& options)
{
    return options.arguments.empty() ? std::string() : "dpc takes no arguments after the addresses";
}

void ImpliedByDpc(CliOptions& options, bool timeoutGiven)
{
    if (options.run)
        options.wait = true;   // the camera restarts on the way
    if (!timeoutGiven)
        options.timeoutMs = options.run ? kRunTimeoutMs : kStateTimeoutMs;
}

std::string Dpc(CameraWork& work)
{
    DpcRun run(work);
    std::string error = run.ReadState();
    if (error.empty() && work.options.run)
        error = run.Drive();
    run.Report(work.options.json && work.options.run);
    return error;
}

constexpr std::string_view kDpcOptions[] = {"--run"};

const VerbSpec kDpcVerbs[] = {
    {"dpc", "dpc ADDRESS... [--run]",
     "the camera's dead-pixel state; --run drives the whole procedure to its end, row by row",
     Needs::kControl, CheckDpc, Dpc, kDpcOptions, ImpliedByDpc, true, kStateTimeoutMs},
};

}  // namespace

std::span<const VerbSpec> DpcVerbs() { return kDpcVerbs; }

}  // namespace lv::cli
