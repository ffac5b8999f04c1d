#pragma once
// The window's network and PTZ panels over fake controls, with the program's job runner and
// connection threads, connected to a simulated camera that logs what it received: the ground
// the firmware tests stand on. The test's thread drains the queue as the program's UI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/job_runner.h"
#include "base/thread_keeper.h"
#include "app/context.h"
#include "app/file_chooser.h"
#include "app/ui_thread.h"
#include "camsim_process.h"
#include "case_address.h"
#include "drain_until.h"
#include "e2e_support.h"
#include "fake_surface.h"
#include "message_recorder.h"
#include "panels/network_panel.h"
#include "panels/ptz_panel.h"
#include "temp_config.h"
#include "test_context.h"
#include "video/video_sink.h"

namespace lv::test {

// Counts the stream's handshakes (each sizes the video area anew) and the pictures drawn.
class CountingSink : public VideoSink {
public:
    bool CreateSurfaces(int, int) override
    {
        ++handshakes;
        return true;
    }
    void DrawFrame(VideoPicture) override { ++drawn; }
    void ReleaseSurfaces() override {}
    std::atomic<int> handshakes{0};
    std::atomic<int> drawn{0};
};

class FirmwareWindow : public ::testing::Test {
protected:
    // The camera is on this test's own network (case_address.h): ctest runs the cases side by side.
    FirmwareWindow() : m_cameraIp(CaseAddress(1)) {}

    void SetUp() override
    {
#ifndef LV_CAMSIM_PATH
        GTEST_SKIP() << "the simulated camera is not built";
#endif
        ResetContext();
        SetUiDispatcher(&dispatcher);
        dispatcher.adoptCurrentThread();
        TestContext().g_jobRunner = &jobs;
        panel.OnCreate(view, TestContext());
        TestContext().g_ptzPanel.view = &ptzView;
        SetFileDialog(TestContext(), [this](const std::string&, const std::string&, const std::string&) { return chosen; });
    }
    void TearDown() override
    {
        SetFileDialog(TestContext(), nullptr);
        EXPECT_TRUE(CloseWindow(panel, jobs, keeper, dispatcher));
    }
    // Starts the camera with `options` (a small picture, its log) and connects the panel to it,
    // waiting for "Connected".
    void Connect(std::vector<std::string> options)
    {
#ifdef LV_CAMSIM_PATH
        options.insert(options.end(), {"--size=320x240", "--loop-seconds=1", "--gop=5", "--no-audio",
                                       "--log=" + log.str()});
        camera = std::make_unique<CamsimProcess>(LV_CAMSIM_PATH, m_cameraIp, options);
        ASSERT_TRUE(camera->ready(30000)) << "the camera could not start on " << m_cameraIp;
        SetCameraServices(TestContext(), {&keeper, {&sink, nullptr}, camera->streamPort(), camera->controlPort(), 0});
        view.setText(netctl::kIpAddress, m_cameraIp);
        panel.OnCommand(netctl::kConnect);
        ASSERT_TRUE(DrainUntil([&] { return view.text(netctl::kStatus) == "Connected"; }, 20000));
#else
        (void)options;
#endif
    }
    bool DrainUntil(const std::function<bool()>& condition, int timeoutMs)
    {
        return test::DrainUntil(dispatcher, condition, timeoutMs);
    }
    const std::string& cameraIp() const { return m_cameraIp; }

    TempConfigDir config;
    MessageRecorder messages;
    TempPath log{".jsonl"};
    TempPath file{".wiu"};
    std::string chosen;
    ManualDispatcher dispatcher;
    JobRunner jobs{dispatcher};
    ThreadKeeper keeper;
    CountingSink sink;
    FakeSurface view;
    FakeSurface ptzView;
    NetworkPanel panel;
    std::unique_ptr<CamsimProcess> camera;

private:
    std::string m_cameraIp;
};

}  // namespace lv::test
