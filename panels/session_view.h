#pragma once
// How the current camera session's events appear on the panels: the identity in the network
// panel's labels (and kept for the dead-pixel guidance), "Connected" and the progress bar reset when the control connection opens,
// the head version on the PTZ panel, messages in message boxes. Events are posted from the
// session's threads to the UI thread and applied there; events of a session that is no longer
// current, or that Disconnect is ending, are dropped.

#include "device/session_events.h"

namespace lv {

struct AppContext;

// Posts each event to the UI thread, where it is applied to `context`, which outlives every
// session it makes.
class PanelSessionObserver : public SessionObserver {
public:
    explicit PanelSessionObserver(AppContext& context) : m_context(context) {}
    void OnSessionEvent(const SessionEvent& event) override;

private:
    AppContext& m_context;
};

// UI thread: applies one event of a session to the panels and the context.
void ApplySessionEvent(AppContext& context, const SessionEvent& event);

}  // namespace lv
