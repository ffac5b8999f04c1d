// The "record" verb: the camera's own compressed frames into an MKV or MP4 file for a given
// time, without decoding or re-encoding them, as the window's video area records. The file is
// written as it goes (a cluster or fragment at each key frame), so what was written plays even
// when the tool is killed.
#include <string>
#include <string_view>

#include "cli/verbs.h"
#include "video/stream_recorder.h"

namespace lv::cli {

namespace {

constexpr int kKeyFramePollMs = 20;
constexpr int kStopMarginMs = 1000;   // left of the time-out to complete the file

bool EndsWith(const std::string& text, std::string_view end)
{
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int ForMs(const CliOptions& options)
{
    int ms = 0;
    const auto it = options.verbValues.find("--for");
    return it != options.verbValues.end() && ParseSeconds(it->second, ms) ? ms : 0;
}

std::string CheckRecord(const CliOptions& options)
{
    if (options.arguments.size() != 1)
        return "record needs one FILE.mkv or FILE.mp4 after the addresses";
    const std::string& file = options.arguments[0];
    if (!EndsWith(file, ".mkv") && !EndsWith(file, ".mp4"))
        return "record writes FILE.mkv or FILE.mp4: " + file;
    if (options.addresses.size() > 1 && file.find("{ip}") == std::string::npos)
        return "with several cameras the record FILE must contain {ip}";
    const int forMs = ForMs(options);
    if (forMs == 0)
        return "record needs --for SECONDS";
    if (options.timeoutGiven && forMs + kStopMarginMs >= options.timeoutMs)
        return "--for must be shorter than --timeout by a second";
    return {};
}

// Without --timeout the recording's own time is added to the default.
void ImpliedByRecord(CliOptions& options, bool timeoutGiven)
{
    if (!timeoutGiven)
        options.timeoutMs += ForMs(options);
}

std::string Record(CameraWork& work)
{
    StreamRecorder& recorder = *work.recorder;
    const int forMs = ForMs(work.options);
    const std::string file = FileForCamera(work.options.arguments[0], work.session.endpoint().ip);
    if (std::string why = recorder.Start(file); !why.empty())
        return why;
    work.fields["file"] = file;
    // The file begins at the camera's next key frame: --for is counted from there.
    int waitedMs = 0;
    while (recorder.framesWritten() == 0) {
        if (waitedMs + forMs + kStopMarginMs > work.msLeft || !work.job.sleepFor(kKeyFramePollMs)) {
            recorder.Stop();
            return "no key frame came within the time-out";
        }
        waitedMs += kKeyFramePollMs;
    }
    const bool full = work.job.sleepFor(forMs);
    const std::string ended = recorder.Stop();
    work.fields["frames"] = recorder.framesWritten();
    work.fields["dropped"] = recorder.framesDropped();
    if (!ended.empty())
        return ended;
    return full ? std::string() : "stopped early";
}

constexpr std::string_view kRecordOptions[] = {"--for"};

const VerbSpec kRecordVerbs[] = {
    {.name = "record",
     .usage = "record ADDRESS... FILE.mkv|FILE.mp4 --for SECONDS",
     .summary = "the camera's own frames, not re-encoded, from its next key frame; {ip} in FILE names the camera",
     .needs = Needs::kStream,
     .check = CheckRecord,
     .run = Record,
     .options = kRecordOptions,
     .implied = ImpliedByRecord,
     .records = true},
};

}  // namespace

std::span<const VerbSpec> RecordVerbs() { return kRecordVerbs; }

}  // namespace lv::cli
