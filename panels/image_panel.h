#pragma once
// The image panel (tab "Image settings"): video standard, light mode, IR-cut switching mode and
// resolution choices, IR-cut/IR LED/light test buttons, frame-rate reduction, and three of the
// auto-setup flags. Each control sends one camera command; nothing is read back.

#include "panels/image_panel_ids.h"
#include "panels/panel_logic.h"

namespace lv {

// The panel's camera operations, on the window's current camera. Each sends only
// when a control connection exists; the commands themselves are the operations of
// ops/camera_operations.h, which the factory auto-setup uses on its own session.
// 1:84 with 0 or 1; only for a camera with an IR-cut filter.
void SetIrCut(const AppContext& context, int value);
// 1:83: 0 switches the lights on, 1 off.
void SetLight(const AppContext& context, int value);
// 1:85.
void IrDaytime(const AppContext& context);
// 1:82 with 1 for 1024 and 0 for 1025; the choice is kept only when the send went out.
int SetIrCutMode(AppContext& context, int radioId);

class ImagePanel : public PanelLogic {
public:
    void OnCreate(ControlSurface& view, AppContext& context) override;
    void OnDestroy() override;
    void OnCommand(int id) override;

private:
    AppContext& context() const { return *m_context; }

    ControlSurface* m_view = nullptr;
    AppContext* m_context = nullptr;
};

}  // namespace lv
