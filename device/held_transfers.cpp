/*
 * Runs the camera and head firmware transfers and the head progress watch with a ControlHold on
 * the session for their whole run, so a stream drop meanwhile leaves their control connection in
 * place until the function returns and the hold is released.
 */
#include "device/held_transfers.h"

#include <memory>

namespace lv {

namespace {

// Both transfers share this path, and `send` picks the CIPCameraControl member to run. With no
// control connection, it returns kNotConnected without taking a hold.
TransferEnd SendHeld(CameraSession& session, const std::string& path, TransferHooks hooks,
                     UpgradeResult (CIPCameraControl::*send)(const std::string&, const TransferHooks&))
{
    const std::shared_ptr<CIPCameraControl> control = session.control();
    if (!control)
        return {UpgradeFailure::kNotConnected, 0};
    // Released with answered false when it leaves scope, after the send has returned.
    CameraSession::ControlHold hold(session);
    int percent = 0;
    // The caller's progress hook is wrapped so that the last percent is kept for TransferEnd, and
    // it is still forwarded when given.
    const std::function<void(int)> report = std::move(hooks.progress);
    hooks.progress = [&percent, &report](int now) {
        percent = now;
        if (report)
            report(now);
    };
    UpgradeResult result = ((*control).*send)(path, hooks);
    return {std::move(result), percent};
}

}  // namespace

TransferEnd SendCameraFirmware(CameraSession& session, const std::string& path, TransferHooks hooks)
{
    return SendHeld(session, path, std::move(hooks), &CIPCameraControl::Upgrade);
}

TransferEnd SendHeadFirmware(CameraSession& session, const std::string& path, TransferHooks hooks)
{
    return SendHeld(session, path, std::move(hooks), &CIPCameraControl::UpgradeYT);
}

HeadWatchEnd WatchHeadHeld(CameraSession& session, const KeepGoing& keepGoing,
                           const std::function<void(int percent)>& percent)
{
    // This copy keeps the control object alive through the whole watch, even if its thread clears
    // the session's pointer.
    const std::shared_ptr<CIPCameraControl> control = session.control();
    if (!control)
        return HeadWatchEnd::kConnectionEnded;
    CameraSession::ControlHold hold(session);
    return WatchHeadProgress(*control, keepGoing, percent);
}

}  // namespace lv
