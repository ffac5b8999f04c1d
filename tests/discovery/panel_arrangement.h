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
#include "test_context.h"

namespace lv::test {

struct PanelArrangement {
    PanelArrangement()
    {
        ResetContext();
        SetTraceStream(nullptr);
        ui.adoptCurrentThread();
        SetUiDispatcher(&ui);
        TestContext().g_cameraFinder = &search;
        panel.OnCreate(view, TestContext());
    }
    ~PanelArrangement()
    {
        panel.OnDestroy();
        search.Stop();
        TestContext().g_cameraFinder = nullptr;
        ui.drain();
        SetUiDispatcher(nullptr);
        SetTraceStream(stdout);
        ResetContext();
    }
    ManualDispatcher ui;
    CIPCameraSearch search{std::make_shared<PanelDiscoveryObserver>(TestContext())};
    FakeSurface view;
    NetworkPanel panel;
};

}  // namespace lv::test
