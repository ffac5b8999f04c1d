#pragma once
// The window's state: the panels' records, the shared objects, the settings mirror, the
// connection status and the dead-pixel display state. The current connections are the current
// camera session's (app/current_session.h).
//
// Thread rules, one line per field below. "UI" is the user-interface thread. Workers (the
// connection threads, jobs) never write here: what they find reaches the UI thread as a camera
// session's event or a job's result, and the UI thread writes it.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/control_surface.h"

namespace lv {

class CVideoRender;
class SoundOutput;
class CIPCameraSearch;
class JobRunner;

// --- Panel records -------------------------------------------------------------------------
// `view` is the shown panel's controls, null while its tab is not selected. UI only. What a
// worker finds reaches a panel as a session's event or a job's result, applied on the UI thread
// through `view` and dropped when it is null: an update for a closed panel leaves no trace.
struct PanelRecord {
    ControlSurface* view = nullptr;
};

struct NetPanelRecord : PanelRecord {
    std::string ipText = "192.168.1.200";   // UI
    std::string macText;                    // UI
};

struct ImagePanelRecord : PanelRecord {
    int formatId = 1020;       // UI: "P"
    int lightModeId = 1022;    // UI: "Nature light mode"
    int irCutModeId = 1024;    // UI: "IR-cut switch by hardware and software"
    int resolutionId = 1026;   // UI: "1280*720"
};

inline constexpr int kPtzInfoSize = 16444;

// The one PTZ panel's state that outlives its window.
struct PtzPanelRecord : PanelRecord {
    std::array<uint8_t, kPtzInfoSize> m_pPTZInfo{};   // UI
    std::string m_szYTFile;                           // UI; copied before a worker uses it
    bool recordMade = false;                          // UI ("g_ptzRecordMade")
    uint8_t moving = 0;                               // UI ("g_ptzMoving")
};

extern NetPanelRecord g_netPanel;
extern ImagePanelRecord g_imagePanel;
extern PtzPanelRecord g_ptzPanel;

// Runs `update` on the UI thread against the panel's controls, if the panel is shown then: the
// same rule as the session's events and the jobs' results keep.
void PostToPanel(PanelRecord& panel, std::function<void(ControlSurface&)> update);

// --- Shared objects (set at start-up, live until exit) -------------------------------------
extern CVideoRender* g_pRenderer;
extern SoundOutput* g_audioPlayer;
extern CIPCameraSearch* g_cameraFinder;
// The program's runner of long operations; panels start their jobs here. Null in tests that
// need none.
extern JobRunner* g_jobRunner;

// --- Settings mirror of ipcamera.ini ------------------------------------------------------
extern int32_t g_mac;
extern int32_t g_macStep;
extern int32_t g_auto_mac_flag;
extern int32_t g_auto_ir_flag;
extern int32_t g_auto_light_on_flag;
extern int32_t g_auto_ir_switch_mod_flag;
// Start-up: ipcamera.ini into the mirror above, and every key written back (LoadSettingsFile).
void LoadSettings();

// --- Status -------------------------------------------------------------------------------
enum ConnectState { kNotConnected = 0, kConnecting = 1, kConnected = 2, kDisconnected = 3 };
extern const std::array<const char*, 4> g_connectStateText;
extern int g_connectState;      // UI: set from the session's events and by Disconnect
extern int g_resolutionIndex;   // UI: set from the session's identity event

// --- Dead-pixel display state -------------------------------------------------------------
// "g_dpcActive", which the stream reception reads, belongs to the camera session
// (CameraSession::SetDpcActive).
extern int g_dpcStage;       // UI: 0 none, 1 mode, 2 search, 3 delete
extern int g_dpcMsgIndex;    // UI: row of g_dpcMessages shown in 1231
extern int g_dpcHintIndex;   // UI: row of g_dpcHints shown in 1252
// The mode flags, the software-mode step and the last reply ("g_dpcInfo") belong to the
// procedure: g_dpcProgress in deadpixel/dpc_panel.h.

// Puts every value above back to its start-up value. For tests; no thread may be running.
void ResetContext();

}  // namespace lv
