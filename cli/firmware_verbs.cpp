// lumivane-cli's firmware verbs: upgrade (the camera's firmware image file) and upgrade-head
// (the pan/tilt head's firmware, then the head's own progress until it reports 100 %).
#include <filesystem>

#include "cli/verbs.h"
#include "control/firmware_file.h"
#include "control/head_progress.h"

namespace lv::cli {

namespace {

// The transfer's pace is one data message a millisecond; what a time-out cuts short is an image
// the camera holds half of. So a transfer that cannot end in the time left is not begun.
constexpr uint64_t kMsPerChunkAllowed = 2;
constexpr uint64_t kMsSettle = 400;

std::string OneFile(const CliOptions& options, const char* what)
{
    return options.arguments.size() == 1 ? std::string() : options.verb + " needs one " + what + " after the addresses";
}

std::string CheckUpgrade(const CliOptions& options) { return OneFile(options, "FILE.wiu"); }
std::string CheckUpgradeHead(const CliOptions& options) { return OneFile(options, "FILE.bin"); }

// An empty text when the file's transfer fits in the time left; an unreadable file is reported
// by the transfer itself.
std::string TimeFor(const std::string& path, int msLeft)
{
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return {};
    const uint64_t needMs = (FirmwareChunkCount(size) + 2) * kMsPerChunkAllowed + kMsSettle;
    if (needMs <= static_cast<uint64_t>(msLeft))
        return {};
    return "the transfer needs up to " + std::to_string((needMs + 999) / 1000) +
           " s, more than the time-out leaves; nothing was sent (give --timeout)";
}

TransferHooks Hooks(CameraWork& work, const char* step)
{
    TransferHooks hooks;
    hooks.keepGoing = [&work] { return !work.job.stopRequested(); };
    hooks.progress = [&work, step](int percent) { work.job.progress(percent, step); };
    return hooks;
}

void Report(CameraWork& work, const UpgradeSent& sent)
{
    work.fields["file"] = work.options.arguments[0];
    work.fields["bytes"] = sent.imageBytes;
    work.fields["messages"] = sent.messages;
}

std::string Upgrade(CameraWork& work)
{
    const std::string& path = work.options.arguments[0];
    const std::shared_ptr<CIPCameraControl> control = work.session.control();
    if (!control)
        return SendFailure(SendStatus::kNotConnected);
    if (std::string why = TimeFor(path, work.msLeft); !why.empty())
        return why;
    const UpgradeResult result = control->Upgrade(path, Hooks(work, "upgrade"));
    if (!result)
        return UpgradeFailureText(result.failure());
    Report(work, result.value());
    return {};
}

std::string UpgradeHead(CameraWork& work)
{
    const std::string& path = work.options.arguments[0];
    const std::shared_ptr<CIPCameraControl> control = work.session.control();
    if (!control)
        return SendFailure(SendStatus::kNotConnected);
    if (std::string why = TimeFor(path, work.msLeft); !why.empty())
        return why;
    const UpgradeResult result = control->UpgradeYT(path, Hooks(work, "upload"));
    if (!result)
        return UpgradeFailureText(result.failure());
    Report(work, result.value());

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
     "sends a camera firmware file (1:43, 1:45); allow --timeout for it, about 1 s per MiB", Needs::kControl,
     CheckUpgrade, Upgrade},
    {"upgrade-head", "upgrade-head ADDRESS... FILE.bin",
     "sends the pan/tilt head's firmware (0:102), waits for the head's 100 % and reads its new version",
     Needs::kControl, CheckUpgradeHead, UpgradeHead},
};

}  // namespace

std::span<const VerbSpec> FirmwareVerbs() { return kFirmwareVerbs; }

}  // namespace lv::cli
