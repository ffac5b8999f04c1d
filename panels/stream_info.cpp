#include "panels/stream_info.h"

#include <utility>

#include "app/context.h"
#include "app/current_session.h"
#include "stream/camera_stream.h"

namespace lv {

namespace {
// UI thread only: installed at start-up or by a test, read when a panel is created.
std::function<StreamInfo()>& Source()
{
    static std::function<StreamInfo()> source;
    return source;
}
}  // namespace

StreamInfo CurrentStreamInfo()
{
    if (Source())
        return Source()();
    StreamInfo info;
    const std::shared_ptr<CIPCameraStream> stream = CurrentStream(SharedContext());
    if (!stream || !stream->m_bConnected)
        return info;
    info.connected = true;
    info.ptz = stream->m_bPTZ != 0;
    info.irCut = stream->m_bIRCut != 0;
    info.irLed = stream->m_bIRLed != 0;
    info.camType = stream->m_nCamType;
    info.version = stream->Version();
    info.desc = stream->CamDesc();
    return info;
}

void SetStreamInfoSource(std::function<StreamInfo()> source) { Source() = std::move(source); }

}  // namespace lv
