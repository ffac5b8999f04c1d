#pragma once
// The window's state as one object: the panels' records, the shared objects, the settings
// mirror, the connection status, the dead-pixel display state, the current camera session and
// the auto-setup run. The program's start-up owns one and hands it to every panel's logic when
// the panel's window is made; each test makes its own, so no test sees what another left.
//
// Thread rules, one line per field below. "UI" is the user-interface thread. Workers (the
// connection threads, jobs) never write here: what they find reaches the UI thread as a camera
// session's event or a job's result, and the UI thread writes it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/control_surface.h"
#include "app/current_session.h"
#include "app/file_chooser.h"
#include "ops/dpc_procedure.h"
#include "ops/settings.h"
#include "panels/stream_info.h"

namespace lv {

class CVideoRender;
class SoundOutput;
class CIPCameraSearch;
class JobRunner;
class MessageSink;
struct AutoSetupRun;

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

// --- Status -------------------------------------------------------------------------------
enum ConnectState { kNotConnected = 0, kConnecting = 1, kConnected = 2, kDisconnected = 3 };
extern const std::array<const char*, 4> g_connectStateText;

// The names are those the window's state has always had, now members (the README's glossary).
struct AppContext {
    // --- Panel records -------------------------------------------------------------------
    NetPanelRecord g_netPanel;
    ImagePanelRecord g_imagePanel;
    PtzPanelRecord g_ptzPanel;

    // --- Shared objects (set at start-up, live until exit) -------------------------------
    CVideoRender* g_pRenderer = nullptr;
    SoundOutput* g_audioPlayer = nullptr;
    CIPCameraSearch* g_cameraFinder = nullptr;
    // The program's runner of long operations; panels start their jobs here. Null in tests
    // that need none.
    JobRunner* g_jobRunner = nullptr;
    // Where the window's station record lines are written: not the panels' runner, which would
    // make the panels busy for a line and let it wait behind a firmware transfer. Null in tests:
    // then a line is written at once.
    JobRunner* recordRunner = nullptr;

    // --- Settings mirror of ipcamera.ini: g_mac, g_macStep and the four AUTOSET flags ----
    Settings settings;   // UI

    // --- Status --------------------------------------------------------------------------
    int g_connectState = kNotConnected;   // UI: set from the session's events and by Disconnect
    int g_resolutionIndex = 0;            // UI: set from the session's identity event

    // --- Dead-pixel display state --------------------------------------------------------
    // "g_dpcActive", which the stream reception reads, belongs to the camera session
    // (CameraSession::SetDpcActive).
    int g_dpcStage = 0;        // UI: 0 none, 1 mode, 2 search, 3 delete
    int g_dpcMsgIndex = 1;     // UI: row of g_dpcMessages shown in 1231
    int g_dpcHintIndex = 0;    // UI: row of g_dpcHints shown in 1252
    // UI: the procedure's mode flags, software-mode step and last reply ("g_dpcInfo").
    DpcProgress g_dpcProgress;
    bool g_dpcSearching = false;   // UI: a search waits for the camera
    // UI: the camera the procedure talks to, kept from its session's identity event.
    uint64_t dpcCameraSession = 0;
    DpcCamera dpcCamera;

    // --- The camera the window drives (app/current_session.h) ----------------------------
    CameraServices services;                  // UI
    std::shared_ptr<CameraSession> session;   // UI

    // --- Auto setup (panels/auto_setup.h) ------------------------------------------------
    std::string autoSetupStep;   // UI: the running sequence's step, empty while none runs
    // UI: the press in progress, if any. Only its jobs and their completions own it, so a run
    // whose jobs a stopped runner dropped is gone with them.
    std::weak_ptr<AutoSetupRun> autoSetupRun;

    // --- What the window asks of the world; start-up and tests install them -------------
    // UI: where the panels' snapshot of the stream comes from; null: the current session's.
    std::function<StreamInfo()> streamInfoSource;
    // UI: the open-file dialog for firmware files (app/file_chooser.h); null: always cancelled.
    FileDialog fileDialog;
    // Where operator messages go (app/operator_messages.h); null: they are traced. Set before
    // any thread that could raise one starts.
    MessageSink* messageSink = nullptr;
};

// Start-up: ipcamera.ini into the settings mirror, and every key written back (LoadSettingsFile).
void LoadSettings(AppContext& context);

}  // namespace lv
