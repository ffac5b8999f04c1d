#pragma once
// The client's side of the camera's dead-pixel procedure: the rules that turn the state the
// camera reports after every connect, and the operator's three buttons, into message rows,
// hints, the stage that names the one button the operator may press next, and the session's
// keep-alive of a silent stream. The camera owns the procedure; the client mirrors it.
//
// The rules do no input or output of their own. The window applies them to the network panel
// on its UI thread and the command-line tool to its report; both send the commands and wait
// for the replies between the steps as these functions say.

#include "control/camera_control.h"
#include "control/dpc_query.h"

namespace lv {

enum class DpcButton { kMode, kSearch, kDelete };

// Where the rules put what they decide.
class DpcDisplay {
public:
    virtual ~DpcDisplay() = default;
    virtual void ShowRow(int row) = 0;    // a row of g_dpcMessages
    virtual void ShowHint(int row) = 0;   // a row of g_dpcHints, in the light font
    // The stage (0 none, 1 "Dead Pixel Mode", 2 "Search for the Dead Pixel", 3 "Delete the dead
    // Pixel"): the button it names is enabled and the other two are disabled.
    virtual void Offer(int stage) = 0;
    // One button disabled while the stage stays (a step is under way).
    virtual void Disable(DpcButton button) = 0;
    // While set, the stream connection is kept through the camera's silences.
    virtual void SetActive(bool active) = 0;
};

// What the client keeps of the procedure between the steps.
struct DpcProgress {
    bool softwareMode = false;   // "g_dpcSoftwareMode": no answer to 1:74, steps go without replies
    bool hardwareMode = false;   // "g_dpcHardwareMode": the camera answered a step other than -1, 6
    int softwareStep = 0;        // "g_dpcSoftwareStep": 0 or 1, the next step without replies
    DpcInfo info;                // "g_dpcInfo": the last status the camera sent
};

// What the stream's handshake told of the camera; it picks the dark-scene row.
struct DpcCamera {
    bool ptz = false;   // m_bPTZ
    int camType = 0;    // m_nCamType
};

// What a press of "Search for the Dead Pixel" does, by the camera's last state.
enum class DpcSearchPath {
    kNothing,          // a hardware step the button has nothing for (2, 4, 5, ...)
    kSoftware,         // no answer to 1:74: 1:50, no reply read
    kFirstHardware,    // mode 1: 1:50, one reply within the connection's 10 s
    kSecondHardware,   // mode 3: 1:50, no reply read; the camera restarts
    kReported,         // mode -1, or neither mode known: 1:50, one reply within 300 s
};

// Whether the path reads the camera's reply to its 1:50.
bool WaitsForReply(DpcSearchPath path);
// The exchange of a path that waits: 1:50 and its reply, with the path's time-out.
CIPCameraControl::DpcRead SearchExchange(DpcSearchPath path, const ControlTimeouts& timeouts = {});

// How a search step left the receive time-out, for the operator's warning.
enum class DpcTimeoutTrouble { kNone, kNotSet, kNotRestored };

// The rules over one camera's kept state. Cheap to make for each step.
class DpcProcedure {
public:
    DpcProcedure(DpcProgress& progress, DpcDisplay& display, DpcCamera camera = {});

    // The state query after a connect: row 10 as it goes out, then the state table.
    void QueryStarted();
    void QueryEnded(const DpcQueryOutcome& outcome);

    // "Dead Pixel Mode" once 1:73 has gone out: row 1 and the button disabled; the stage stays
    // until the camera has restarted and reports its next state.
    void ModeSent();

    // "Search for the Dead Pixel", before 1:50 goes out: the path, and what shows meanwhile.
    DpcSearchPath BeginSearch();
    // Once 1:50 has gone out and, for a path that waits, its exchange has ended.
    DpcTimeoutTrouble EndSearch(DpcSearchPath path, const DpcReading& reading = {});

    // "Delete the dead Pixel" once 1:70 has gone out: nothing more to press, row 8.
    void DeleteSent();

private:
    // Row 14 for a pan/tilt camera other than type 10, which has bright pixels to look for
    // next; row 4 for the others.
    int DarkSceneRow() const;
    void KeepReply(const DpcReading& reading);

    DpcProgress& m_progress;
    DpcDisplay& m_display;
    DpcCamera m_camera;
};

// What the camera's reported state means, in the words of the procedure's table ("has dead
// pixels", "hardware, first search", ...).
const char* DpcStateName(const DpcQueryOutcome& outcome);

}  // namespace lv
