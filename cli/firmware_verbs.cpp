// lumivane-cli's firmware verbs: upgrade (the camera's firmware image file) and upgrade-head
// (the pan/tilt head's firmware, then the head's own progress until it reports 100 %).
#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>

#include "cli/verbs.h"
#include "control/firmware_file.h"
#include "control/head_progress.h"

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

TransferHooks Hooks(CameraWork& work, const char* step)
{
    TransferHooks hooks;
    hooks.keepGoing = [&work] { return !work.job.stopRequested(); };
    hooks.progress = [&work, step](int percent) { work.job.progress(percent, step); };
    return hooks;
}

// Sends the verb's file with the control connection's transfer `send`; an empty text when it
// went out whole.
std::string SendFile(CameraWork& work, UpgradeResult (CIPCameraControl::*send)(const std::string&, const TransferHooks&),
                     const char* step)
{
    const std::string& path = work.options.arguments[0];
    const std::shared_ptr<CIPCameraControl> control = work.session.control();
    if (!control)
        return SendFailure(SendStatus::kNotConnected);
    if (std::string why = TimeFor(path, work.msLeft); !why.empty())
        return why;
    const UpgradeResult result = ((*control).*send)(path, Hooks(work, step));
    if (!result)
        return UpgradeFailureText(result.failure());
    work.fields["file"] = path;
    work.fields["bytes"] = result->imageBytes;
    work.fields["messages"] = result->messages;
    return {};
}

std::string Upgrade(CameraWork& work) { return SendFile(work, &CIPCameraControl::Upgrade, "upgrade"); }

std::string UpgradeHead(CameraWork& work)
{
    if (std::string why = SendFile(work, &CIPCameraControl::UpgradeYT, "upload"); !why.empty())
        return why;
    const std::shared_ptr<CIPCameraControl> control = work.session.control();
    if (!control)
        return SendFailure(SendStatus::kNotConnected);
    const KeepGoing going = [&work] { return !work.job.stopRequested(); };
    switch (WatchHeadProgress(*control, going, [&work](int percent) { work.job.progress(percent, "head"); })) {
    case HeadWatchEnd::kCompleted: break;
    case HeadWatchEnd::kStopped: return "stopped before the head reported 100 %";
    case HeadWatchEnd::kConnectionEnded: return "the connection ended before the head reported 100 %";
    }
    if (!work.job.sleepFor(100))
        return "stopped before the head's new version was read";
    const QueryResult<std::string> version = control->GetYTVersion();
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
