/*
 * Stores each change to the dead-pixel display in the application context first, and draws it only
 * when the network panel's view exists, so a panel made later can draw the same state again
 * through RestoreDpcDisplay. PanelDpcDisplay routes the procedure's calls to these functions, and
 * its active flag to the session.
 */
#include "deadpixel/dpc_display.h"

#include <string>

#include "app/context.h"
#include "ops/operator_texts.h"
#include "device/camera_session.h"
#include "panels/network_panel.h"
#include "panels/surface_helpers.h"

namespace lv {

using namespace netctl;

namespace {
// "Searching for the dead pionts": shown under the row while a search step waits.
constexpr int kSearchingRow = 5;

void ShowMessageText(const AppContext& context, ControlSurface& view)
{
    // The searching row is appended rather than substituted, so the step's own row stays visible
    // above it.
    std::string text = DpcMessageText(context.g_dpcMsgIndex);
    // The row stays: it tells the operator what the scene must be during the search.
    if (context.g_dpcSearching)
        text += std::string("\n\n") + DpcMessageText(kSearchingRow);
    view.setText(kDpcMessage, text);
}

int ButtonId(DpcButton button)
{
    switch (button) {
    case DpcButton::kMode: return kDpcMode;
    case DpcButton::kSearch: return kDpcSearch;
    case DpcButton::kDelete: return kDpcDelete;
    }
    // Reached only for a value outside the three enumerators.
    return 0;
}
}  // namespace

void ShowDpcRow(AppContext& context, int row)
{
    context.g_dpcMsgIndex = row;
    if (ControlSurface* view = context.g_netPanel.view)
        ShowMessageText(context, *view);
}

void ShowDpcHint(AppContext& context, int row)
{
    context.g_dpcHintIndex = row;
    if (ControlSurface* view = context.g_netPanel.view) {
        view->setLightFont(kDpcHint);
        view->setText(kDpcHint, DpcHintText(row));
    }
}

void ShowDpcSearching(AppContext& context, bool searching)
{
    context.g_dpcSearching = searching;
    if (ControlSurface* view = context.g_netPanel.view)
        ShowMessageText(context, *view);
}

void RestoreDpcDisplay(const AppContext& context, ControlSurface& view)
{
    ShowMessageText(context, view);
    // The form starts all three disabled; the stage names the one the operator may press next.
    switch (context.g_dpcStage) {
    case 1: view.setEnabled(kDpcMode, true); break;
    case 2: view.setEnabled(kDpcSearch, true); break;
    case 3: view.setEnabled(kDpcDelete, true); break;
    // Stage 0, or any other value, leaves all three buttons disabled.
    default: break;
    }
    view.setLightFont(kDpcHint);
    view.setText(kDpcHint, DpcHintText(context.g_dpcHintIndex));
}

namespace {
void DisableDpcButtons(const AppContext& context)
{
    if (ControlSurface* view = context.g_netPanel.view)
        EnableAll(*view, {kDpcMode, kDpcSearch, kDpcDelete}, false);
}
}  // namespace

void ResetDpcDisplayOnDisconnect(AppContext& context)
{
    context.g_dpcStage = 0;
    // A search that waited has ended with the connection.
    context.g_dpcSearching = false;
    // This comes after g_dpcSearching is cleared, so the redrawn row no longer carries the
    // searching line.
    ShowDpcRow(context, 1);
    DisableDpcButtons(context);
    ShowDpcHint(context, 0);
}

void ResetDpcDisplayAfterUpgrade(AppContext& context)
{
    // The hint and the searching flag are left as they were.
    ShowDpcRow(context, 1);
    context.g_dpcStage = 0;
    DisableDpcButtons(context);
}

void PanelDpcDisplay::Offer(int stage)
{
    // The stage is kept even when no panel is shown, so RestoreDpcDisplay can use it later.
    m_context.g_dpcStage = stage;
    if (ControlSurface* view = m_context.g_netPanel.view) {
        // Every call sets all three buttons, so at most one is enabled, and none is for a stage
        // outside 1 to 3.
        view->setEnabled(kDpcMode, stage == 1);
        view->setEnabled(kDpcSearch, stage == 2);
        view->setEnabled(kDpcDelete, stage == 3);
    }
}

void PanelDpcDisplay::Disable(DpcButton button)
{
    if (ControlSurface* view = m_context.g_netPanel.view)
        view->setEnabled(ButtonId(button), false);
}

void PanelDpcDisplay::SetActive(bool active)
{
    // Without a session, the active flag goes nowhere.
    if (m_session)
        m_session->SetDpcActive(active);
}

}  // namespace lv
