#include "cli/cli_run.h"

#include <unistd.h>

#include <memory>

#include "base/dispatcher.h"
#include "base/thread_keeper.h"
#include "base/trace.h"
#include "cli/camera_task.h"
#include "cli/cli_options.h"
#include "cli/progress_display.h"
#include "cli/station_record_hook.h"
#include "cli/verbs.h"
#include "video/ffmpeg_log.h"

namespace lv::cli {

namespace {

constexpr const char* kVersionLine = "lumivane-cli 8.3.0.8";

// Hands a session's events to the main thread.
class PostingObserver : public SessionObserver {
public:
    PostingObserver(Dispatcher& main, CameraTask*& task) : m_main(main), m_task(task) {}
    void OnSessionEvent(const SessionEvent& event) override
    {
        m_main.post([task = &m_task, event] {
            if (*task)
                (*task)->OnEvent(event);
        });
    }

private:
    Dispatcher& m_main;
    CameraTask*& m_task;   // set once the task exists; the main thread reads it
};

// "key=value" pairs, values quoted when they hold spaces.
std::string TextLine(const CameraReport& report)
{
    std::string line = report.address + ":";
    if (!report.ok)
        return line + " " + report.error;
    if (report.fields.empty())
        return line + " ok";
    for (const auto& [key, value] : report.fields.items()) {
        std::string text = value.is_string() ? value.get<std::string>() : value.dump();
        if (text.find(' ') != std::string::npos || text.empty())
            text = Json(text).dump();
        line += " " + key + "=" + text;
    }
    return line;
}

std::string JsonLine(const CameraReport& report)
{
    Json object = Json::object();
    object["address"] = report.address;
    object["ok"] = report.ok;
    if (!report.ok)
        object["error"] = report.error;
    for (const auto& [key, value] : report.fields.items())
        object[key] = value;
    return object.dump();
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    const CliOptions options = ParseCliOptions(args);
    switch (options.action) {
    case CliOptions::Action::kHelp:
        std::fputs(CliUsage().c_str(), out);
        return kExitOk;
    case CliOptions::Action::kVersion:
        std::fprintf(out, "%s\n", kVersionLine);
        return kExitOk;
    case CliOptions::Action::kUsageError:
        std::fprintf(err, "lumivane-cli: %s\n%s", options.error.c_str(), CliUsage().c_str());
        return kExitUsage;
    case CliOptions::Action::kRun:
        break;
    }
    // Standard output is the report's; the client's trace lines go to standard error on demand.
    SetTraceStream(options.verbose ? err : nullptr);
    // The decoder's own complaints ("error while decoding MB") become trace lines as in the
    // window, so they never mix with the report's lines on standard error.
    RouteFfmpegLog(options.verbose ? FfmpegLogLevel::Everything : FfmpegLogLevel::Warning);
    const VerbSpec& verb = *FindVerb(options.verb);
    if (verb.runAlone) {
        const int status = verb.runAlone(options, out, err);
        SetTraceStream(stdout);
        return status;
    }

    BlockingDispatcher main;
    ThreadKeeper threads;
    ProgressDisplay progress(err, ::isatty(::fileno(err)) == 1);
    std::vector<CameraTask*> taskOf(options.addresses.size(), nullptr);
    std::vector<std::unique_ptr<CameraTask>> tasks;
    for (size_t i = 0; i < options.addresses.size(); ++i) {
        auto observer = std::make_shared<PostingObserver>(main, taskOf[i]);
        tasks.push_back(std::make_unique<CameraTask>(options.addresses[i], options, verb, main, std::move(observer)));
        taskOf[i] = tasks.back().get();
        if (verb.printsSteps) {
            // Steps show as lines as they happen; JSON keeps to one object per camera.
            if (!options.json)
                tasks.back()->SetProgressSink([out](const std::string& address, const std::string& step, int) {
                    if (step.empty())
                        return;
                    std::fprintf(out, "%s: %s\n", address.c_str(), step.c_str());
                    std::fflush(out);
                });
        } else {
            tasks.back()->SetProgressSink([&progress](const std::string& address, const std::string& step, int percent) {
                progress.Update(address, step, percent);
            });
        }
    }
    for (auto& task : tasks)
        task->Start(threads);

    // Every camera has the same time-out from the same start, so one deadline serves them all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    auto allDone = [&tasks] {
        for (const auto& task : tasks)
            if (!task->done())
                return false;
        return true;
    };
    main.runUntil(allDone, deadline);
    for (auto& task : tasks)
        task->TimeOut();

    // The connections first, so that a job waiting for its camera returns; then the jobs; then
    // the connection threads are joined.
    for (auto& task : tasks)
        task->Stop();
    threads.RequestStopAll();
    for (auto& task : tasks)
        task->StopJobs();
    threads.StopAll();
    std::fill(taskOf.begin(), taskOf.end(), nullptr);
    main.drain();
    progress.Finish();
    RecordStationEntries(options, verb, tasks, err);
    SetTraceStream(stdout);

    int status = kExitOk;
    for (const auto& task : tasks) {
        const CameraReport& report = task->report();
        if (options.json)
            std::fprintf(out, "%s\n", JsonLine(report).c_str());
        else
            std::fprintf(report.ok ? out : err, "%s\n", TextLine(report).c_str());
        if (!report.ok)
            status = kExitCameraFailed;
    }
    std::fflush(out);
    return status;
}

}  // namespace lv::cli
