#include "ops/dpc_procedure.h"

#include "ops/camera_commands.h"

namespace lv {

namespace {

// Rows of g_dpcMessages the steps choose.
constexpr int kRowHasDeadPixels = 0;
constexpr int kRowWait = 1;
constexpr int kRowWhiteScene = 2;
constexpr int kRowDarkScene = 4;
constexpr int kRowCompleted = 6;
constexpr int kRowFinished = 7;
constexpr int kRowRemoved = 8;
constexpr int kRowObtaining = 10;
constexpr int kRowTooMany = 11;
constexpr int kRowTooDark = 12;
constexpr int kRowTooBright = 13;
constexpr int kRowBrightNext = 14;

// Rows of g_dpcHints.
constexpr int kHintNone = 0;
constexpr int kHintSoftware = 1;
constexpr int kHintHardware = 2;

// The stages, named by the button each offers.
constexpr int kStageNone = 0;
constexpr int kStageMode = 1;
constexpr int kStageSearch = 2;
constexpr int kStageDelete = 3;

// The camera's steps of the procedure.
constexpr int kModeReported = -1;
constexpr int kModeHasDeadPixels = 0;
constexpr int kModeFirstSearch = 1;
constexpr int kModeSecondSearch = 3;
constexpr int kModeSecondSearchToo = 4;
constexpr int kModeFinished = 6;
constexpr int kModeTooMany = 7;
constexpr int kModeTooDark = 8;
constexpr int kModeTooBright = 9;
}  // namespace

bool WaitsForReply(DpcSearchPath path)
{
    return path == DpcSearchPath::kFirstHardware || path == DpcSearchPath::kReported;
}

CIPCameraControl::DpcRead SearchExchange(DpcSearchPath path, const ControlTimeouts& timeouts)
{
    CIPCameraControl::DpcRead read;
    read.code = cmd::kDpcSearchStep.code;
    read.timeoutMs = timeouts.recvMs;
    if (path == DpcSearchPath::kReported) {
        // The camera answers when its search is done; without a longer wait there is no point
        // in asking.
        read.timeoutMs = timeouts.dpcSearchMs;
        read.timeoutMustBeSet = true;
    }
    return read;
}

DpcProcedure::DpcProcedure(DpcProgress& progress, DpcDisplay& display, DpcCamera camera)
    : m_progress(progress), m_display(display), m_camera(camera)
{
}

int DpcProcedure::DarkSceneRow() const
{
    return m_camera.ptz && m_camera.camType != 10 ? kRowBrightNext : kRowDarkScene;
}

void DpcProcedure::QueryStarted() { m_display.ShowRow(kRowObtaining); }

void DpcProcedure::QueryEnded(const DpcQueryOutcome& outcome)
{
    using Stage = DpcQueryOutcome::Stage;
    if (outcome.stage == Stage::kAsking || outcome.stage == Stage::kNotSent)
        return;   // the query did not go out: row 10 stays
    m_progress.info = outcome.info;

    if (outcome.stage == Stage::kNoAnswer) {
        // The camera does not know the query: the client steps the procedure by itself, from
        // its first step, whatever an earlier connection left.
        m_progress.softwareMode = true;
        m_progress.softwareStep = 0;
        m_display.ShowHint(kHintSoftware);
        m_progress.hardwareMode = false;
        m_display.ShowRow(kRowWhiteScene);
        m_display.Offer(kStageSearch);
        return;
    }

    // An answer shows the camera knows the query: a software-mode procedure of an earlier
    // connection (or camera) is over.
    m_progress.softwareMode = false;
    const int mode = outcome.info.curDpcMode;
    if (mode == kModeFinished) {
        m_display.SetActive(false);
        m_display.ShowRow(kRowFinished);
        m_display.ShowHint(kHintNone);
        m_display.Offer(kStageDelete);
        return;
    }
    if (mode == kModeReported) {
        m_display.ShowHint(kHintSoftware);
        m_progress.hardwareMode = false;
        m_display.ShowRow(kRowWhiteScene);
        m_display.Offer(kStageSearch);
        return;
    }
    m_display.ShowHint(kHintHardware);
    m_progress.hardwareMode = true;
    if (mode > 0 && mode < kModeFinished)
        m_display.SetActive(true);
    if (mode == kModeHasDeadPixels) {
        m_display.Offer(kStageMode);
        m_display.ShowRow(kRowHasDeadPixels);
    } else if (mode == kModeSecondSearch || mode == kModeSecondSearchToo) {
        m_display.Offer(kStageSearch);
        m_display.ShowRow(kRowDarkScene);
    } else {
        m_display.Offer(kStageSearch);
        m_display.ShowRow(kRowWhiteScene);
    }
}

void DpcProcedure::ModeSent()
{
    m_display.ShowRow(kRowWait);
    m_display.Disable(DpcButton::kMode);
}

DpcSearchPath DpcProcedure::BeginSearch()
{
    if (m_progress.softwareMode)
        return DpcSearchPath::kSoftware;
    const int mode = m_progress.info.curDpcMode;
    if (m_progress.hardwareMode) {
        if (mode == kModeFirstSearch) {
            m_display.Disable(DpcButton::kSearch);
            return DpcSearchPath::kFirstHardware;
        }
        if (mode == kModeSecondSearch) {
            m_display.Disable(DpcButton::kSearch);
            m_display.ShowRow(kRowCompleted);
            return DpcSearchPath::kSecondHardware;
        }
        return DpcSearchPath::kNothing;
    }
    if (mode == kModeReported)
        m_display.SetActive(true);
    m_display.Disable(DpcButton::kSearch);
    return DpcSearchPath::kReported;
}

DpcTimeoutTrouble DpcProcedure::EndSearch(DpcSearchPath path, const DpcReading& reading)
{
    switch (path) {
    case DpcSearchPath::kNothing:
        break;
    case DpcSearchPath::kSoftware:
        if (m_progress.softwareStep == 0) {
            m_display.ShowRow(DarkSceneRow());
            m_progress.softwareStep = 1;
        } else {
            m_display.Offer(kStageDelete);
            m_progress.softwareStep = 0;
            m_display.ShowRow(kRowFinished);
        }
        break;
    case DpcSearchPath::kFirstHardware:
        KeepReply(reading);
        if (!reading.answered())
            m_display.SetActive(false);
        // Any other answer leaves the button disabled and the message as it was.
        if (reading.info.curDpcMode == kModeSecondSearch) {
            m_display.Offer(kStageSearch);
            m_display.ShowRow(DarkSceneRow());
        }
        break;
    case DpcSearchPath::kSecondHardware:
        m_display.SetActive(false);
        break;
    case DpcSearchPath::kReported: {
        // Without the longer wait nothing was asked: the button stays disabled.
        if (reading.failure == QueryFailure::kTimeoutNotSet)
            return DpcTimeoutTrouble::kNotSet;
        KeepReply(reading);
        switch (reading.info.curDpcMode) {
        case kModeFirstSearch:
            m_display.Offer(kStageSearch);
            m_display.ShowRow(DarkSceneRow());
            break;
        case kModeFinished:
            m_display.SetActive(false);
            m_display.Offer(kStageDelete);
            m_display.ShowRow(kRowFinished);
            break;
        case kModeTooMany: m_display.ShowRow(kRowTooMany); break;
        case kModeTooDark: m_display.ShowRow(kRowTooDark); break;
        case kModeTooBright: m_display.ShowRow(kRowTooBright); break;
        default: break;   // the row stays, and so does the disabled button
        }
        if (!reading.timeoutRestored)
            return DpcTimeoutTrouble::kNotRestored;
        break;
    }
    }
    return DpcTimeoutTrouble::kNone;
}

void DpcProcedure::KeepReply(const DpcReading& reading)
{
    // A reply is kept whether or not all of it came (what did not come reads as zeros), but an
    // exchange that found the connection down read nothing at all.
    if (reading.failure != QueryFailure::kNotConnected)
        m_progress.info = reading.info;
}

void DpcProcedure::DeleteSent()
{
    m_display.Offer(kStageNone);
    m_progress.info.curDpcMode = 0;
    m_display.ShowRow(kRowRemoved);
}

const char* DpcStateName(const DpcQueryOutcome& outcome)
{
    switch (outcome.stage) {
    case DpcQueryOutcome::Stage::kAsking: return "being asked";
    case DpcQueryOutcome::Stage::kNotSent: return "not asked: the query could not be sent";
    case DpcQueryOutcome::Stage::kNoAnswer: return "software, no answer";
    case DpcQueryOutcome::Stage::kAnswered: break;
    }
    switch (outcome.info.curDpcMode) {
    case kModeReported: return "software, reported";
    case kModeHasDeadPixels: return "has dead pixels";
    case kModeSecondSearch:
    case kModeSecondSearchToo: return "hardware, second search";
    case kModeFinished: return "finished";
    default: return "hardware, first search";
    }
}

}  // namespace lv
