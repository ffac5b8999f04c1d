#include "deadpixel/dpc_display.h"

#include "app/context.h"
#include "deadpixel/dpc_texts.h"
#include "panels/network_panel.h"
#include "panels/surface_helpers.h"

namespace lv {

using namespace netctl;

void ShowDpcRow(int row)
{
    g_dpcMsgIndex = row;
    if (ControlSurface* view = g_netPanel.view)
        view->setText(kDpcMessage, DpcMessageText(row));
}

void ShowDpcHint(int row)
{
    g_dpcHintIndex = row;
    if (ControlSurface* view = g_netPanel.view) {
        view->setLightFont(kDpcHint);
        view->setText(kDpcHint, DpcHintText(row));
    }
}

void RestoreDpcDisplay(ControlSurface& view)
{
    view.setText(kDpcMessage, DpcMessageText(g_dpcMsgIndex));
    // The form starts all three disabled; the stage names the one the operator may press next.
    switch (g_dpcStage) {
    case 1: view.setEnabled(kDpcMode, true); break;
    case 2: view.setEnabled(kDpcSearch, true); break;
    case 3: view.setEnabled(kDpcDelete, true); break;
    default: break;
    }
    view.setLightFont(kDpcHint);
    view.setText(kDpcHint, DpcHintText(g_dpcHintIndex));
}

namespace {
void DisableDpcButtons()
{
    if (ControlSurface* view = g_netPanel.view)
        EnableAll(*view, {kDpcMode, kDpcSearch, kDpcDelete}, false);
}
}  // namespace

void ResetDpcDisplayOnDisconnect()
{
    g_dpcStage = 0;
    ShowDpcRow(1);
    DisableDpcButtons();
    ShowDpcHint(0);
}

void ResetDpcDisplayAfterUpgrade()
{
    ShowDpcRow(1);
    g_dpcStage = 0;
    DisableDpcButtons();
}

}  // namespace lv
