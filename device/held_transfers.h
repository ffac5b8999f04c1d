#pragma once
// The firmware transfers and the head's progress watch as a camera session runs them. Each
// holds the session's control connection while it runs: the stream may drop and come back
// meanwhile, and the control connection the transfer began on stays, with no new socket put in
// its place. They end on Disconnect, the caller's stop, a failed send or receive, or the camera
// closing the connection. Once the hold goes, a stream that dropped meanwhile is taken as it
// came: the control connection opens again after the stream's handshake. A worker's thread.

#include <functional>
#include <string>

#include "control/firmware_transfer.h"
#include "control/head_progress.h"
#include "device/camera_session.h"

namespace lv {

// How a transfer ended, and how far its progress got (the last percent it reported; 100 when
// it went out whole).
struct TransferEnd {
    UpgradeResult result;
    int percent = 0;
};

// The camera's firmware image file (1:43, 1:45).
TransferEnd SendCameraFirmware(CameraSession& session, const std::string& path, TransferHooks hooks);
// The head's firmware file (0:102).
TransferEnd SendHeadFirmware(CameraSession& session, const std::string& path, TransferHooks hooks);
// The head's progress (0:104), once a second until 100 % (WatchHeadProgress).
HeadWatchEnd WatchHeadHeld(CameraSession& session, const KeepGoing& keepGoing,
                           const std::function<void(int percent)>& percent);

}  // namespace lv
