#pragma once
// Shared set-up of the panel logic tests: a clean context, a recorder for operator messages, a
// fresh settings file, and optionally a current camera session whose control connection is
// open to a loopback peer standing in for the camera.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/context.h"
#include "app/current_session.h"
#include "control/camera_control.h"
#include "device/camera_session.h"
#include "fake_surface.h"
#include "loopback_peer.h"
#include "message_recorder.h"
#include "panels/address_assignment.h"
#include "panels/network_panel.h"
#include "panels/stream_info.h"
#include "temp_config.h"
#include "test_context.h"

namespace lv::test {

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetContext();
        SetCurrentSession(TestContext(), nullptr);
        SetStreamInfoSource(TestContext(), nullptr);
    }
    void TearDown() override
    {
        SetCurrentSession(TestContext(), nullptr);
        SetStreamInfoSource(TestContext(), nullptr);
        ResetContext();
    }

    // Makes current a session whose control connection is open to a loopback peer. Its threads
    // are never started: the panels send on the connection from the test's thread, and the
    // peer reads what they sent.
    void UseConnectedCamera()
    {
        m_camera = std::make_unique<LoopbackPeer>();
        auto session = MakeSession(m_camera->port());
        ASSERT_EQ(session->control()->OpenSocket(), 0);
        ASSERT_TRUE(m_camera->accept());
        ASSERT_TRUE(session->control()->m_bConnected);
        SetCurrentSession(TestContext(), session);
    }
    // Makes current a session whose control connection is not up.
    std::shared_ptr<CameraSession> UseUnconnectedCamera()
    {
        auto session = MakeSession(kNoCameraPort);
        SetCurrentSession(TestContext(), session);
        return session;
    }
    void SetStream(StreamInfo info)
    {
        SetStreamInfoSource(TestContext(), [info] { return info; });
    }
    LoopbackPeer& camera() { return *m_camera; }

    TempConfigDir config;
    MessageRecorder messages;

private:
    // The discard port: nothing in these tests connects there.
    static constexpr uint16_t kNoCameraPort = 9;

    static std::shared_ptr<CameraSession> MakeSession(uint16_t controlPort)
    {
        // No observer: nothing is started, so the session has nothing to report.
        return CameraSession::Create({"127.0.0.1", kNoCameraPort, controlPort, 0}, nullptr);
    }

    std::unique_ptr<LoopbackPeer> m_camera;
};

// The network panel created over fake controls, its status "Connected", for the tests of what
// its buttons do.
class ShownNetworkPanelTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        view.declare(netctl::kStatus, "Connected");
        panel.OnCreate(view, TestContext());
    }
    void TearDown() override
    {
        panel.OnDestroy();
        PanelTest::TearDown();
    }

    // "Change mac" on a connected camera with the counter at 255 and a step of 1: the camera
    // gets 00-00-00-00-01-00 (counter 256).
    void ChangeMacFrom255()
    {
        config.writeIni("[NET]\nMAC=255\nMACSTEP=1\n");
        TestContext().settings.g_mac = 255;
        UseConnectedCamera();
        view.setText(netctl::kMacStep, "1");
        ChangeMac(TestContext());
        ASSERT_EQ(camera().read(14).size(), 14u);
    }

    FakeSurface view;
    NetworkPanel panel;
};

// The bytes of a class-1 command: bare, or with a 32-bit little-endian argument.
inline std::vector<uint8_t> CameraCommand(uint8_t code)
{
    return {1, 0, code, 0, 0, 0, 8, 0};
}
inline std::vector<uint8_t> CameraCommand(uint8_t code, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    return {1, 0, code, 0, 0, 0, 12, 0, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
}

}  // namespace lv::test
