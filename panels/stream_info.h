#pragma once
// What the panels read of the current stream connection when they are created: whether it is
// up, its capability flags and its identity texts. The panels never hold the stream object;
// they take this snapshot through one function, so the stream object can change underneath.

#include <functional>
#include <string>

namespace lv {

struct StreamInfo {
    bool connected = false;   // a stream object exists and its m_bConnected is set
    bool ptz = false;         // m_bPTZ: the camera has a pan/tilt head
    bool irCut = false;       // m_bIRCut
    bool irLed = false;       // m_bIRLed
    int camType = 0;          // m_nCamType
    std::string version;      // m_szVersion, shown in the network panel's 1172
    std::string desc;         // m_szCamDesc, shown in 1224
};

struct AppContext;

// A snapshot of g_pCameraStream, the current session's stream. Until the stream connection is
// built this reports "not connected"; a source installed with SetStreamInfoSource answers
// instead.
StreamInfo CurrentStreamInfo(const AppContext& context);

// Replaces where the context's snapshot comes from (null restores the built-in one). UI thread
// only.
void SetStreamInfoSource(AppContext& context, std::function<StreamInfo()> source);

}  // namespace lv
