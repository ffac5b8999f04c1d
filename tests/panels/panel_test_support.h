#pragma once
// Shared set-up of the panel logic tests: a clean context, a recorder for operator messages, a
// fresh settings file, and optionally a camera control connection to a loopback peer.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/context.h"
#include "control/camera_control.h"
#include "loopback_peer.h"
#include "message_recorder.h"
#include "panels/stream_info.h"
#include "temp_config.h"

namespace lv::test {

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetContext();
        SetStreamInfoSource(nullptr);
    }
    void TearDown() override
    {
        g_pCameraControl.store(nullptr);
        SetStreamInfoSource(nullptr);
        ResetContext();
    }

    // Publishes a control connection to a loopback peer standing in for the camera.
    void ConnectCamera()
    {
        m_camera = std::make_unique<LoopbackPeer>();
        auto control = std::make_shared<CIPCameraControl>("127.0.0.1", m_camera->port());
        ASSERT_EQ(control->OpenSocket(), 0);
        ASSERT_TRUE(m_camera->accept());
        g_pCameraControl.store(control);
    }
    // A control connection object whose TCP connection is not up.
    void PublishUnconnectedControl()
    {
        g_pCameraControl.store(std::make_shared<CIPCameraControl>("127.0.0.1", 9));
    }
    void SetStream(StreamInfo info)
    {
        SetStreamInfoSource([info] { return info; });
    }
    LoopbackPeer& camera() { return *m_camera; }

    TempConfigDir config;
    MessageRecorder messages;

private:
    std::unique_ptr<LoopbackPeer> m_camera;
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
