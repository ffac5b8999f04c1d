#pragma once
// What the stream tests share: a UI dispatcher drained by the test, the network panel shown as
// a fake surface, and a real renderer whose display side counts the pictures drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "app/context.h"
#include "app/ui_thread.h"
#include "fake_surface.h"
#include "video/renderer.h"

namespace lv::test {

// Takes every picture as soon as it is drawn, so each DrawFrame counts once.
class CountingTarget : public RenderTarget {
public:
    explicit CountingTarget(CD3DRender& renderer) : m_renderer(renderer) {}
    void pictureReady() override
    {
        const ShownPicture p = m_renderer.TakePicture();
        if (p.data) {
            firstY = p.data[0];
            firstU = p.data[1];
        }
        ++pictures;
    }
    void surfacesReleased() override {}
    std::atomic<int> pictures{0};
    std::atomic<int> firstY{-1};
    std::atomic<int> firstU{-1};

private:
    CD3DRender& m_renderer;
};

class StreamFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetContext();
        SetUiDispatcher(&dispatcher);
        dispatcher.adoptCurrentThread();
        g_netPanel.view = &netPanel;
        g_ptzPanel.view = &ptzPanel;
        renderer.Init(&target);
        g_pRenderer = &renderer;
    }
    void TearDown() override
    {
        g_pRenderer = nullptr;
        renderer.Detach(&target);
        dispatcher.drain();
        g_netPanel.view = nullptr;
        g_ptzPanel.view = nullptr;
        SetUiDispatcher(nullptr);
        ResetContext();
    }

    ManualDispatcher dispatcher;
    FakeSurface netPanel;
    FakeSurface ptzPanel;
    CD3DRender renderer;
    CountingTarget target{renderer};
};

inline int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace lv::test
