// Every send operation of the control connection, over a real loopback TCP socket.
#include "control/camera_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "app/context.h"
#include "app/ui_thread.h"
#include "loopback_peer.h"
#include "message_recorder.h"

namespace lv {
namespace {

using Bytes = std::vector<uint8_t>;

struct SendCase {
    const char* name;
    std::function<int(CIPCameraControl&)> send;
    Bytes expected;
};

std::vector<SendCase> SendCases()
{
    std::array<uint8_t, kYTDataSize> cruise{};
    cruise[1] = 2;
    Bytes cruiseOn = {0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x26, 0x00, 0, 2};
    cruiseOn.resize(38, 0);
    return {
        {"ControlCam 1:60", [](auto& c) { return c.ControlCam(60); }, {1, 0, 60, 0, 0, 0, 8, 0}},
        {"ControlCamValue 1:84", [](auto& c) { return c.ControlCamValue(84, 1); },
         {1, 0, 0x54, 0, 0, 0, 0x0C, 0, 1, 0, 0, 0}},
        {"AutoWhiteBalance", [](auto& c) { return c.AutoWhiteBalance(1); }, {1, 0, 0x6C, 0, 1, 0, 8, 0}},
        {"Reboot", [](auto& c) { return c.Reboot(); }, {1, 0, 0x2A, 0, 0, 0, 8, 0}},
        {"SetDropFrame 3", [](auto& c) { return c.SetDropFrame(3); },
         {1, 0, 0x2E, 0, 0, 0, 0x0C, 0, 3, 0, 0, 0}},
        {"SetVideoFormat N", [](auto& c) { return c.SetVideoFormat(1); },
         {1, 0, 0x22, 0, 0, 0, 0x0C, 0, 0, 0, 0, 0}},
        {"ControlYT 0:57", [](auto& c) { return c.ControlYT(57); }, {0, 0, 57, 0, 0, 0, 8, 0}},
        {"ControlYTData 0:80", [cruise](auto& c) { return c.ControlYTData(80, cruise); }, cruiseOn},
        {"SetIP", [](auto& c) { return c.SetIP({192, 168, 1, 201}); },
         {2, 0, 0, 0, 0, 0, 0x0C, 0, 0xC0, 0xA8, 0x01, 0xC9}},
        {"SetMAC", [](auto& c) { return c.SetMAC({0, 0, 0x12, 0x34, 0x56, 0x78}); },
         {2, 0, 5, 0, 0, 0, 0x0E, 0, 0x78, 0x56, 0x34, 0x12, 0, 0}},
    };
}

class ControlSendTest : public ::testing::Test {
protected:
    void SetUp() override { ResetContext(); }
    test::MessageRecorder messages;
};

TEST_F(ControlSendTest, EachOperationSendsItsBytesInOneMessage)
{
    test::LoopbackPeer camera;
    CIPCameraControl control("127.0.0.1", camera.port());
    ASSERT_EQ(control.OpenSocket(), 0);
    ASSERT_TRUE(camera.accept());
    for (const SendCase& c : SendCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.send(control), 0);
        EXPECT_EQ(camera.read(c.expected.size()), c.expected);
    }
    EXPECT_TRUE(camera.silent());
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ControlSendTest, NotConnectedSendsNothingAndShowsTheMessageWhereMarked)
{
    // Marked operations: AutoWhiteBalance, Reboot, SetDropFrame, ControlYTData.
    const std::map<std::string, bool> showsMessage = {
        {"ControlCam 1:60", false}, {"ControlCamValue 1:84", false}, {"AutoWhiteBalance", true},
        {"Reboot", true},           {"SetDropFrame 3", true},        {"SetVideoFormat N", false},
        {"ControlYT 0:57", false},  {"ControlYTData 0:80", true},    {"SetIP", false},
        {"SetMAC", false}};
    test::LoopbackPeer camera;
    CIPCameraControl control("127.0.0.1", camera.port());
    ASSERT_EQ(control.OpenSocket(), 0);
    ASSERT_TRUE(camera.accept());
    control.m_bConnected = 0;
    for (const SendCase& c : SendCases()) {
        SCOPED_TRACE(c.name);
        messages.clear();
        EXPECT_EQ(c.send(control), -1);
        const auto shown = messages.texts();
        if (showsMessage.at(c.name))
            EXPECT_EQ(shown, std::vector<std::string>{"The camera has not been connected!"});
        else
            EXPECT_TRUE(shown.empty());
    }
    EXPECT_TRUE(camera.silent());
}

TEST_F(ControlSendTest, SendOnClosedPeerFailsWithoutSignal)
{
    auto camera = std::make_unique<test::LoopbackPeer>();
    CIPCameraControl control("127.0.0.1", camera->port());
    ASSERT_EQ(control.OpenSocket(), 0);
    ASSERT_TRUE(camera->accept());
    camera.reset();
    // The first send may still be accepted by the kernel; later ones must fail, never SIGPIPE.
    int result = 0;
    for (int i = 0; i < 50 && result == 0; ++i)
        result = control.Reboot();
    EXPECT_EQ(result, -1);
}

TEST_F(ControlSendTest, AddressZeroNeverConnects)
{
    CIPCameraControl control("0.0.0.0");
    EXPECT_EQ(control.OpenSocket(), -1);
    EXPECT_EQ(control.m_bConnected, 0);
}

}  // namespace
}  // namespace lv
