/*
 * Builds the panels' StreamInfo snapshot, from an installed source when there is one, otherwise
 * from the current session's stream object, whose integer flags become bools.
 */
#include "panels/stream_info.h"

#include <utility>

#include "app/context.h"
#include "app/current_session.h"
#include "stream/camera_stream.h"

namespace lv {

StreamInfo CurrentStreamInfo(const AppContext& context)
{
    // An installed source answers even when a connected stream exists.
    if (context.streamInfoSource)
        return context.streamInfoSource();
    StreamInfo info;
    const std::shared_ptr<CIPCameraStream> stream = CurrentStream(context);
    // No stream, or one not yet connected, gives the defaults: false flags, zero type, empty
    // texts.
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

void SetStreamInfoSource(AppContext& context, std::function<StreamInfo()> source)
{
    context.streamInfoSource = std::move(source);
}

}  // namespace lv
