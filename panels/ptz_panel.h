#pragma once
// The PTZ panel (tab "PTZ settings"): pan/tilt/zoom/focus of dome cameras, exposure, IR LEDs,
// aperture, lens corrections, head firmware, and in its lower half the presets and cruise
// groups. The head's state that outlives the panel's window is kept in g_ptzPanel. The queries
// that wait for the camera (the PTZ information record, the lens correction) run as jobs; their
// results reach whichever PTZ panel is shown when they arrive.

#include "panels/ptz_panel_ids.h"
#include "panels/panel_logic.h"

namespace lv {

class PtzPanel : public PanelLogic {
public:
    void OnCreate(ControlSurface& view, AppContext& context) override;
    void OnDestroy() override;
    // Without a control connection every control but "Choose updating files" only shows "The
    // camera has not been connected!".
    void OnCommand(int id) override;
    // A click in the preset list: the selected row's ID goes into the preset ID edit.
    void OnListClick();

private:
    AppContext& context() const { return *m_context; }

    ControlSurface* m_view = nullptr;
    AppContext* m_context = nullptr;
};

}  // namespace lv
