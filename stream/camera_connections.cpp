/*
 * Connects and disconnects the camera's stream and control connections, which are published in the
 * globals g_pCameraStream and g_pCameraControl. Their threads are handled through the ThreadKeeper
 * singleton.
 */
#include "stream/camera_connections.h"

#include <memory>

#include "app/context.h"
#include "app/base/thread_keeper.h"
#include "control/camera_control.h"
#include "stream/camera_stream.h"

namespace lv {

bool ConnectCamera(const std::string& ip, const CameraPorts& ports)
{
    if (g_pCameraStream.load() || g_pCameraControl.load())
        return false;
    ThreadKeeper::Instance().Reap();
    auto stream = std::make_shared<CIPCameraStream>(ip, ports.stream, ports.udp);
    g_pCameraStream.store(stream);
    auto control = std::make_shared<CIPCameraControl>(ip, ports.control);
    g_pCameraControl.store(control);
    stream->Start();
    control->Start();
    return true;
}

void DisconnectCamera()
{
    // Nothing is done without a stream connection, even when a control connection is still set.
    // Otherwise control is stopped before the stream.
    const std::shared_ptr<CIPCameraStream> stream = g_pCameraStream.load();
    if (!stream)
        return;
    if (const std::shared_ptr<CIPCameraControl> control = g_pCameraControl.load())
        control->Stop();
    stream->Stop();
}

void StopConnectionThreads() { ThreadKeeper::Instance().StopAll(); }

}  // namespace lv
