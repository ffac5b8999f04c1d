#pragma once
// The dead-pixel display of the network panel: the message row in edit 1231, the hint in label
// 1252 (light font) and which of the three buttons (1229, 1175, 1177) is enabled. The state
// lives in the application context (g_dpcMsgIndex, g_dpcHintIndex, g_dpcStage), so a network
// panel made again after a tab switch shows it as it was. UI thread only; a panel that is not
// shown just keeps the state for later.

#include "app/control_surface.h"

namespace lv {

// Sets g_dpcMsgIndex to `row` and shows its text.
void ShowDpcRow(int row);
// Sets g_dpcHintIndex to `row` and shows it in the light font.
void ShowDpcHint(int row);

// The panel's creation step: row, the button named by g_dpcStage, the hint.
void RestoreDpcDisplay(ControlSurface& view);

// Disconnect: stage 0, row 1, the three buttons disabled, hint 0.
void ResetDpcDisplayOnDisconnect();
// The end of a successful camera firmware transfer: row 1, stage 0, the three buttons disabled.
void ResetDpcDisplayAfterUpgrade();

}  // namespace lv
