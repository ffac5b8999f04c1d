#pragma once
// The program's arrangement of discovery over fake controls: the search reports to the panel
// observer, which posts to a UI thread that the test drains, which puts rows into the shown
// network panel. Trace lines are off while it lives.
#include "base/dispatcher.h"
#include "base/trace.h"
#include "app/context.h"
#include "app/ui_thread.h"
#include "discovery/camera_search.h"
#include "fake_surface.h"
#include "panels/discovery_view.h"
#include "panels/network_panel.h"

namespace lv::test {

struct PanelArrangement {
    PanelArrangement()
    {
        ResetContext();
        SetTraceStream(nullptr);
        ui.adoptCurrentThread();
        SetUiDispatcher(&ui);
        SharedContext().g_cameraFinder = &search;
        panel.OnCreate(view, SharedContext());
    }
    ~PanelArrangement()
    {
        panel.OnDestroy();
        search.Stop();
        SharedContext().g_cameraFinder = nullptr;
        ui.drain();
        SetUiDispatcher(nullptr);
        SetTraceStream(stdout);
        ResetContext();
    }
    ManualDispatcher ui;
    CIPCameraSearch search{std::make_shared<PanelDiscoveryObserver>(SharedContext())};
    FakeSurface view;
    NetworkPanel panel;
};

}  // namespace lv::test
