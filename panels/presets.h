#pragma once
// The lower half of the PTZ panel: the preset points of one cruise group in list 1240, adding and
// deleting them, and the group's automatic cruise. The camera's record is read as a job; its
// result lands in g_ptzPanel.m_pPTZInfo on the UI thread, and in the list if the panel is shown
// then. Everything here runs on the UI thread.

#include <string>

#include "app/control_surface.h"

namespace lv {

struct AppContext;
class CameraSession;

// Reads the camera's PTZ information record (0:32) and shows the selected group. Without a
// connected control connection it shows "The camera has not been connected!" and reads nothing.
void RefreshPresets(AppContext& context);

// Fills the list from g_ptzPanel.m_pPTZInfo for group 0..3 (none for another); no camera request.
void ShowCruise(const AppContext& context, ControlSurface& view, int group);

// One list row: the row number (row + 1), then the ID, name and interval texts.
void InsertPresetRow(ControlSurface& view, int row, const std::string& id, const std::string& name,
                     const std::string& interval);

// The handlers of 1239, 1245 and 1068, on `camera`'s session. The panel has made sure a control
// connection exists.
void AddPreset(AppContext& context, ControlSurface& view, CameraSession* camera);
void DeletePreset(AppContext& context, ControlSurface& view, CameraSession* camera);
void SetAutoCruise(const AppContext& context, ControlSurface& view, CameraSession* camera);

}  // namespace lv
