// lumivane-cli's firmware verbs: upgrade (the camera's firmware image file) and upgrade-head
// (the pan/tilt head's firmware, then the head's own progress until it reports 100 %).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <optional>

#include "cli/verbs.h"
#include "control/firmware_file.h"
#include "control/head_progress.h"
#include "device/head_upgrade.h"
#include "device/held_transfers.h"
#include "ops/operator_texts.h"

namespace lv::cli {

namespace {

// The transfer's pace is one data message a millisecond, a little more on a busy computer;
// what a time-out cuts short is an image the camera holds half of. So a transfer that cannot
// end in the time left, at one and a half milliseconds a message, is not begun.
constexpr uint64_t kUsPerChunkAllowed = 1500;
constexpr uint64_t kMsSettle = 400;

std::string OneFile(const CliOptions& options, const char* what)
{
    return options.arguments.size() == 1 ? std::string() : options.verb + " needs one " + what + " after the addresses";
}

std::string CheckUpgrade(const CliOptions& options) { return OneFile(options, "FILE.wiu"); }
std::string CheckUpgradeHead(const CliOptions& options) { return OneFile(options, "FILE.bin"); }

// The longest the file's transfer may take; nothing when its size cannot be read (the transfer
// itself reports an unreadable file).
std::optional<uint64_t> TransferAllowanceMs(const std::string& path)
{
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return std::nullopt;
    return (FirmwareChunkCount(size) + 2) * kUsPerChunkAllowed / 1000 + kMsSettle;
}

// Without --timeout a camera gets its file's transfer time on top of the usual time-out, so one
// command sends a file of any size; a time-out given is kept, and checked below.
void ImpliedByFile(CliOptions& options, bool timeoutGiven)
{
    if (timeoutGiven || options.arguments.size() != 1)
        return;
    if (const std::optional<uint64_t> allowance = TransferAllowanceMs(options.arguments[0]))
        options.timeoutMs = static_cast<int>(
            std::min<uint64_t>(static_cast<uint64_t>(options.timeoutMs) + *allowance, std::numeric_limits<int>::max()));
}

// An empty text when the file's transfer fits in the time left.
std::string TimeFor(const std::string& path, int msLeft)
{
    const std::optional<uint64_t> needMs = TransferAllowanceMs(path);
    if (!needMs || *needMs <= static_cast<uint64_t>(msLeft))
        return {};
    return "the transfer needs up to " + std::to_string((*needMs + 999) / 1000) +
           " s, more than the time-out leaves; nothing was sent (give --timeout)";
}

constexpr int kVersionRetryMs = 500;

TransferHooks Hooks(CameraWork& work, const char* step)
{
    TransferHooks hooks;
    hooks.keepGoing = [&work] { return !work.job.stopRequested(); };
    hooks.progress = [&work, step](int percent) { work.job.progress(percent, step); };
    return hooks;
}

// Sends the verb's file with the session's held transfer `send`; an empty text when it went
// out whole. A transfer cut short says how far it got, as the window does.
std::string SendFile(CameraWork& work, TransferEnd (*send)(CameraSession&, const std::string&, TransferHooks),
                     const char* step)
{
    const std::string& path = work.options.arguments[0];
    if (!work.session.control())
        return SendFailure(ops::OpResult::kNoConnection);
    if (std::string why = TimeFor(path, work.msLeft); !why.empty())
        return why;
    const TransferEnd end = send(work.session, path, Hooks(work, step));
    if (!end.result) {
        const UpgradeFailure failure = end.result.failure();
        return CutShort(failure) ? UpdatingFailedText(end.percent, failure) : UpgradeFailureText(failure);
    }
    work.fields["file"] = path;
    work.fields["bytes"] = end.result->imageBytes;
    work.fields["messages"] = end.result->messages;
    return {};
}

std::string Upgrade(CameraWork& work) { return SendFile(work, &SendCameraFirmware, "upgrade"); }

// The head restarts after its upgrade and may not answer meanwhile: its version is asked again
// until it answers or the camera's time runs out. A failed ask ends the control connection,
// which is opened again first.
QueryResult<std::string> ReadNewHeadVersion(CameraWork& work, std::chrono::steady_clock::time_point deadline)
{
    QueryResult<std::string> version = QueryFailure::kNotConnected;
    for (;;) {
        const std::shared_ptr<CIPCameraControl> control = work.session.control();
        if (!control)
            return version;
        if (control->m_bConnected && control->HasSocket()) {
            version = control->GetYTVersion();
            if (version)
                return version;
        }
        if (!control->HasSocket())
            work.session.ReopenControl();
        if (std::chrono::steady_clock::now() >= deadline || !work.job.sleepFor(kVersionRetryMs))
            return version;
    }
}

std::string UpgradeHead(CameraWork& work)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(work.msLeft);
    // One hold from the first chunk to the head's 100 %: a stream that drops meanwhile must not
    // have the connection opened anew between the transfer and the watch.
    CameraSession::ControlHold hold(work.session);
    if (std::string why = SendFile(work, &SendHeadFirmware, "upload"); !why.empty())
        return why;
    const KeepGoing going = [&work] { return !work.job.stopRequested(); };
    int percent = 0;
    switch (WatchHeadHeld(work.session, going, [&work, &percent](int now) {
        percent = now;
        work.job.progress(now, "head");
    })) {
    case HeadWatchEnd::kCompleted: break;
    case HeadWatchEnd::kStopped: return "stopped before the head reported 100 %";
    case HeadWatchEnd::kConnectionEnded:
        return UpdatingFailedText(percent, kHeadWatchEnded);
    }
    hold.Release(false);
    if (!work.job.sleepFor(kHeadVersionAfterMs))
        return "stopped before the head's new version was read";
    const QueryResult<std::string> version = ReadNewHeadVersion(work, deadline);
    if (!version)
        return std::string("head version: ") + QueryFailureText(version.failure());
    work.fields["head_version"] = version.value();
    return {};
}

const VerbSpec kFirmwareVerbs[] = {
    {"upgrade", "upgrade ADDRESS... FILE.wiu",
     "sends a camera firmware file (1:43, 1:45); the time-out grows by 1.5 s per MiB unless given",
     Needs::kControl, CheckUpgrade, Upgrade, {}, ImpliedByFile},
    {"upgrade-head", "upgrade-head ADDRESS... FILE.bin",
     "sends the pan/tilt head's firmware (0:102), waits for the head's 100 % and reads its new version",
     Needs::kControl, CheckUpgradeHead, UpgradeHead, {}, ImpliedByFile, false,
     budget::WithQueries(2 * budget::kReplyMs)},
};

}  // namespace

std::span<const VerbSpec> FirmwareVerbs() { return kFirmwareVerbs; }

}  // namespace lv::cli
