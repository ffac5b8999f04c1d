#include "app/context.h"

#include "app/ui_thread.h"

namespace lv {

const std::array<const char*, 4> g_connectStateText = {"Not connected", "Connecting", "Connected",
                                                       "Disconnected"};

namespace {
AppContext g_startContext;
AppContext* g_shared = &g_startContext;
}  // namespace

void LoadSettings(AppContext& context) { context.settings = LoadSettingsFile(); }

void PostToPanel(PanelRecord& panel, std::function<void(ControlSurface&)> update)
{
    PostToUi([&panel, update = std::move(update)] {
        if (panel.view)
            update(*panel.view);
    });
}

AppContext& SharedContext() { return *g_shared; }

void UseSharedContext(AppContext* context) { g_shared = context ? context : &g_startContext; }

void ResetContext() { *g_shared = AppContext{}; }

}  // namespace lv
