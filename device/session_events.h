#pragma once
// What a camera session reports to whoever observes it: typed events, in the order they
// happen. The session knows nothing of panels, controls or message boxes; the program turns
// these into texts on its panels, the command-line tool into its report.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "control/dpc_query.h"
#include "control/firmware_transfer.h"
#include "stream/camera_identity.h"

namespace lv {

// The camera's hello: identity bytes and what they tell, picture size, codec.
struct IdentityEvent {
    CameraIdentity identity;
    uint16_t width = 0;
    uint16_t height = 0;
    bool h264 = false;   // else MPEG-4
};

enum class SessionStatus {
    kStreamUp,     // the stream handshake is complete
    kStreamDown,   // a stream attempt failed or the connection ended; the next follows in 1 s
    kControlUp,    // the control connection has opened ("Connected")
    kControlDown,  // the camera closed it during the connect's queries; again in 1 s
    kEnded,        // both threads of the session have ended after Stop
};

struct StatusEvent {
    SessionStatus status = SessionStatus::kStreamDown;
    // kStreamDown: why, in an error line's words ("stream port 9001 refused"), and whether the
    // connection had been up.
    std::string reason;
    bool wasConnected = false;
    // kStreamDown: a long operation (a firmware transfer, the head's progress watch, a
    // dead-pixel wait) held the control connection, which stays open and goes on.
    bool controlHeld = false;
};

struct HeadVersionEvent {
    std::string version;   // "major.minor"
};

// A requested snapshot has been copied (see CameraSession::WaitForSnapshot).
struct SnapshotEvent {
    int width = 0;
    int height = 0;
};

// How far a long transfer got, in percent.
enum class ProgressChannel { kFirmware, kHeadFirmware };
struct ProgressEvent {
    ProgressChannel channel = ProgressChannel::kFirmware;
    int percent = 0;
};

// How a head firmware upgrade ended, told once per upgrade that began (its file was open and
// checked): the operator must see it, the window as a message ("Updating completed!", "Updating
// failed at N %: ..."), the tool in its report.
struct HeadUpgradeEvent {
    enum class End {
        kCompleted,          // the whole file went out and the head reported 100 %
        kTransferCutShort,   // the transfer ended mid-file with `failure`
        kWatchCutShort,      // the file went out, but the connection ended before the head's 100 %
    };
    End end = End::kCompleted;
    int percent = 0;                                  // the head's last report, as bar 1255 shows it
    UpgradeFailure failure = UpgradeFailure::kSendFailed;   // kTransferCutShort: why
    // kCompleted: what follows once the operator has been told (the head's version is read only
    // then); an observer that tells nobody runs it at once. Runs on the observer's thread and
    // must not block: it starts work elsewhere.
    std::function<void()> then = {};
};

// The camera's dead-pixel state, read at the end of every connect of the control connection:
// one event as the query goes out, one with what came of it.
struct DpcStateEvent {
    DpcQueryOutcome query;
};

using SessionEventData =
    std::variant<IdentityEvent, StatusEvent, HeadVersionEvent, SnapshotEvent, ProgressEvent, HeadUpgradeEvent,
                 DpcStateEvent>;

struct SessionEvent {
    uint64_t session = 0;   // CameraSession::id() of the sender
    SessionEventData what;
};

class SessionObserver {
public:
    virtual ~SessionObserver() = default;
    // Called on the session's threads (stream, control worker, a job that queries it). Must
    // not block, and must not wait for the session: post the event to the owner's thread.
    virtual void OnSessionEvent(const SessionEvent& event) = 0;
};

}  // namespace lv
