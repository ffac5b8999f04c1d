#pragma once
// What the verbs' default time-outs are made of. A camera that is slow, or never answers,
// makes a verb wait as long as the client's own time-outs allow; the verb's default covers all
// of those waits, so such a camera fails with the verb's own reason ("PTZ information record:
// no reply") and not with the tool's "timed out". --timeout replaces the default as given.

#include "ops/settings_lock.h"
#include "control/camera_control.h"
#include "stream/camera_stream.h"

namespace lv::cli::budget {

// Opening both connections: the stream's connect, then the control connection's.
inline constexpr int kConnectMs = CIPCameraStream::kConnectTimeoutMs + CIPCameraControl::kConnectTimeoutMs;
// The connection threads' passes, and the tool's own short pauses (0.5 s after set-ip, the
// second kept to stop a moving head).
inline constexpr int kMarginMs = 4000;
// One reply of the camera, as long as the control connection waits for it.
inline constexpr int kReplyMs = CIPCameraControl::kRecvTimeoutMs;
// The lens correction's reply: the camera measures meanwhile.
inline constexpr int kLensMs = CIPCameraControl::kLensTimeoutMs;
// The queries each connect runs: a dome's PTZ information record (0:32) and head version
// (0:101), then everyone's dead-pixel state (1:74). They hold the control connection, so a
// verb's own query waits behind them.
inline constexpr int kConnectQueriesMs = 3 * kReplyMs;

// A verb that only sends, or only needs the stream: 10 s.
inline constexpr int kPlainMs = kConnectMs + kMarginMs;
// A verb whose own queries wait `repliesMs` in all, behind the connect's queries.
constexpr int WithQueries(int repliesMs) { return kConnectMs + kConnectQueriesMs + repliesMs + kMarginMs; }

// info and ptz head-version wait for the connect's 0:32 and 0:101: 30 s.
inline constexpr int kHeadVersionMs = kConnectMs + 2 * kReplyMs + kMarginMs;
// set-mac may wait for the settings file's lock: 15 s.
inline constexpr int kMacCounterMs = kPlainMs + SettingsLock::kWaitMs;

}  // namespace lv::cli::budget
