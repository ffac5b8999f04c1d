// The firmware transfers of the control connection: the camera's firmware image file (two
// images, 1:43 and 1:45) and the head's firmware file (one image, 0:102). Each image goes out
// in data messages of at most 1016 bytes numbered from 0, a 1 ms pause after each (the camera
// has no other flow control), then a closing message with the image's additive checksum.
#include <array>
#include <chrono>
#include <optional>

#include "base/stoppable_wait.h"
#include "control/camera_control.h"
#include "control/firmware_file.h"
#include "ops/camera_commands.h"
#include "platform/files.h"
#include "platform/threads.h"

namespace lv {

namespace {

constexpr auto kChunkPause = std::chrono::milliseconds(1);
constexpr int kSettleMs = 400;   // the camera takes its new firmware meanwhile

// A firmware file opened for reading in chunks; never read whole into memory.
using FirmwareFile = platform::ChunkFile;

// The 1 ms pause is short next to the kernel's default timer slack of 50 us, which every one
// of some 16,000 pauses of a 16 MiB file would add, and to Windows' timer step of 15.6 ms; the
// transfer's thread sleeps precisely while it sends.
using platform::PreciseSleeps;

// One transfer: the file, where it stands, and what it reports.
class Transfer {
public:
    Transfer(CIPCameraControl& control, const TransferHooks& hooks, FirmwareFile& file)
        : m_control(control), m_hooks(hooks), m_file(file)
    {
    }

    // Sends the next `size` bytes of the file as one image with `image`'s class:code.
    std::optional<UpgradeFailure> SendImage(CameraCommand image, uint64_t size)
    {
        uint16_t seq = 0;
        uint32_t checksum = 0;
        std::array<uint8_t, kFirmwareChunkMax> chunk;
        for (uint64_t remaining = size; remaining > 0; ++seq) {
            if (std::optional<UpgradeFailure> stop = Interrupted())
                return stop;
            const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining, kFirmwareChunkMax));
            // A file that shrank since its length was checked would send zeros for the
            // camera to flash.
            if (m_file.Read(chunk.data(), n) != n)
                return UpgradeFailure::kReadFailed;
            const std::span<const uint8_t> data(chunk.data(), n);
            checksum = AddChunkToChecksum(checksum, data);
            if (std::optional<UpgradeFailure> failed = Send(BuildFirmwareChunk(image.msgClass, image.code, seq, data)))
                return failed;
            const auto sentAt = std::chrono::steady_clock::now();
            ++m_sent.messages;
            m_sent.imageBytes += n;
            m_done += n;
            Report(m_done);
            remaining -= n;
            platform::SleepUntil(sentAt + kChunkPause);
        }
        // A closing message the camera never got leaves the image unfinished: that is a failed
        // transfer, not a completed one.
        if (std::optional<UpgradeFailure> failed = Send(BuildFirmwareClose(image.msgClass, image.code, checksum)))
            return failed;
        ++m_sent.messages;
        return std::nullopt;
    }

    // The bytes of the file that are not image bytes (the sizes) count as done too.
    void Report(uint64_t done)
    {
        if (!m_hooks.progress || m_file.length() == 0)
            return;
        const int percent = static_cast<int>(done * 100 / m_file.length());
        // One report per percent, not one per message: the owner's thread gets a hundred.
        if (percent != m_lastPercent) {
            m_lastPercent = percent;
            m_hooks.progress(percent);
        }
    }
    uint64_t done() const { return m_done; }
    uint64_t connection() const { return m_connection; }
    const UpgradeSent& sent() const { return m_sent; }

    // Why the transfer must not go on, if it must not: Disconnect (the connection's run flag)
    // or the caller's stop. A stream that drops is no reason: the images go on on the control
    // connection they began on for as long as it lives (the caller holds it through the drop).
    std::optional<UpgradeFailure> Interrupted() const
    {
        if (!m_control.m_bRun || (m_hooks.keepGoing && !m_hooks.keepGoing()))
            return UpgradeFailure::kStopped;
        return std::nullopt;
    }

    // One whole message on the transfer's own connection: a socket opened in its place meanwhile
    // would take the rest of an image it never saw begin.
    std::optional<UpgradeFailure> Send(const ControlMessage& message)
    {
        switch (m_control.SendWholeOn(m_connection, message)) {
        case SendEnd::kSent: return std::nullopt;
        case SendEnd::kTimedOut: return UpgradeFailure::kCameraStalled;
        case SendEnd::kClosed: return UpgradeFailure::kCameraClosed;
        case SendEnd::kEnded: break;
        }
        // Disconnect and the caller's stop end the socket; they are told as what they are.
        return Interrupted().value_or(UpgradeFailure::kSendFailed);
    }

private:
    CIPCameraControl& m_control;
    const TransferHooks& m_hooks;
    FirmwareFile& m_file;
    const uint64_t m_connection = m_control.ConnectionNumber();
    PreciseSleeps m_sleeps;
    uint64_t m_done = 0;
    int m_lastPercent = -1;
    UpgradeSent m_sent;
};

// The end of a transfer cut short: the camera holds part of an image and gets no closing
// message. The protocol has no message for an abandoned image; the camera learns of it when
// the connection ends, so it is ended here if it is not already; a connection opened in its
// place meanwhile is another's and stays.
UpgradeResult Abandon(CIPCameraControl& control, uint64_t connection, UpgradeFailure why)
{
    if (control.ConnectionNumber() == connection)
        control.ShutdownSocket();
    return why;
}

}  // namespace

const char* UpgradeFailureText(UpgradeFailure failure)
{
    switch (failure) {
    case UpgradeFailure::kNotConnected: return "control connection not open";
    case UpgradeFailure::kCannotOpen: return "the file cannot be opened";
    case UpgradeFailure::kDamaged: return "the upgrade file is damaged: its sizes do not match its length";
    case UpgradeFailure::kThreeSizes: return "the upgrade file has a header of three sizes, which the camera does not take";
    case UpgradeFailure::kTooLarge: return "an image of the file has more chunks than sequence numbers";
    case UpgradeFailure::kReadFailed: return "the file ended before its images did";
    case UpgradeFailure::kSendFailed: return "the connection failed during the transfer";
    case UpgradeFailure::kStopped: return "stopped";
    case UpgradeFailure::kCameraClosed: return "the camera closed the connection";
    case UpgradeFailure::kCameraStalled: return "the camera stopped taking data";
    }
    return "failed";
}

bool CutShort(UpgradeFailure failure)
{
    switch (failure) {
    case UpgradeFailure::kReadFailed:
    case UpgradeFailure::kSendFailed:
    case UpgradeFailure::kCameraClosed:
    case UpgradeFailure::kCameraStalled: return true;
    default: return false;
    }
}

UpgradeResult CIPCameraControl::Upgrade(const std::string& path, const TransferHooks& hooks)
{
    if (!m_bConnected)
        return UpgradeFailure::kNotConnected;
    FirmwareFile file;
    if (!file.Open(path))
        return UpgradeFailure::kCannotOpen;
    std::array<uint8_t, kFirmwareThreeSizesSize> head{};
    const size_t headSize = file.Read(head.data(), head.size());
    const FirmwareLayout layout = CheckFirmwareFile(std::span(head.data(), headSize), file.length());
    switch (layout.check) {
    case FirmwareFileCheck::kTwoImages: break;
    case FirmwareFileCheck::kThreeSizes: return UpgradeFailure::kThreeSizes;
    case FirmwareFileCheck::kDamaged: return UpgradeFailure::kDamaged;
    case FirmwareFileCheck::kTooLarge: return UpgradeFailure::kTooLarge;
    }
    // The images follow the two sizes; reading a third size took 4 bytes of the first.
    if (!file.Seek(kFirmwareSizesSize))
        return UpgradeFailure::kReadFailed;
    if (hooks.started)
        hooks.started();

    Transfer transfer(*this, hooks, file);
    if (auto failure = transfer.SendImage(cmd::kFirmwareFirstImage, layout.size1))
        return Abandon(*this, transfer.connection(), *failure);
    if (auto failure = transfer.SendImage(cmd::kFirmwareSecondImage, layout.size2))
        return Abandon(*this, transfer.connection(), *failure);
    transfer.Report(transfer.done() + kFirmwareSizesSize);
    // Whatever comes now, the camera has its images whole.
    SleepWhile(kSettleMs, [&] { return m_bRun && (!hooks.keepGoing || hooks.keepGoing()); });
    return transfer.sent();
}

UpgradeResult CIPCameraControl::UpgradeYT(const std::string& path, const TransferHooks& hooks)
{
    if (!m_bConnected)
        return UpgradeFailure::kNotConnected;
    FirmwareFile file;
    if (!file.Open(path))
        return UpgradeFailure::kCannotOpen;
    if (file.length() > kFirmwareMaxImage)
        return UpgradeFailure::kTooLarge;
    if (hooks.started)
        hooks.started();
    Transfer transfer(*this, hooks, file);
    if (auto failure = transfer.SendImage(cmd::kHeadFirmwareData, file.length()))
        return Abandon(*this, transfer.connection(), *failure);
    return transfer.sent();
}

}  // namespace lv
