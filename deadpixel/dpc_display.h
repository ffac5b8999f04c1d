#pragma once
// The dead-pixel display of the network panel: the message row in edit 1231, the hint in label
// 1252 (light font) and which of the three buttons (1229, 1175, 1177) is enabled. The state
// lives in the application context (g_dpcMsgIndex, g_dpcHintIndex, g_dpcStage), so a network
// panel made again after a tab switch shows it as it was. UI thread only; a panel that is not
// shown just keeps the state for later.

#include <memory>

#include "app/control_surface.h"
#include "ops/dpc_procedure.h"

namespace lv {

struct AppContext;
class CameraSession;

// Sets g_dpcMsgIndex to `row` and shows its text.
void ShowDpcRow(AppContext& context, int row);
// Sets g_dpcHintIndex to `row` and shows it in the light font.
void ShowDpcHint(AppContext& context, int row);
// Marks a search step as waiting for the camera, or no longer, and shows it.
void ShowDpcSearching(AppContext& context, bool searching);

// The panel's creation step: row, the button named by g_dpcStage, the hint.
void RestoreDpcDisplay(const AppContext& context, ControlSurface& view);

// Disconnect: stage 0, row 1, the three buttons disabled, hint 0, no search waiting.
void ResetDpcDisplayOnDisconnect(AppContext& context);
// The end of a successful camera firmware transfer: row 1, stage 0, the three buttons disabled.
void ResetDpcDisplayAfterUpgrade(AppContext& context);

// The procedure's rules shown on the network panel, with `session`'s keep-alive of a silent
// stream (none when null).
class PanelDpcDisplay : public DpcDisplay {
public:
    PanelDpcDisplay(AppContext& context, std::shared_ptr<CameraSession> session)
        : m_context(context), m_session(std::move(session))
    {
    }
    void ShowRow(int row) override { ShowDpcRow(m_context, row); }
    void ShowHint(int row) override { ShowDpcHint(m_context, row); }
    void Offer(int stage) override;
    void Disable(DpcButton button) override;
    void SetActive(bool active) override;

private:
    AppContext& m_context;
    std::shared_ptr<CameraSession> m_session;
};

}  // namespace lv
