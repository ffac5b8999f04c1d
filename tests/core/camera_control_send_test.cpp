// Every send operation of the control connection, over a real loopback TCP socket.
#include "control/camera_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "loopback_peer.h"
#include "null_links.h"

namespace lv {
namespace {

using Bytes = std::vector<uint8_t>;

// One operation to run on the open control and the exact bytes the peer must receive for it; name
// labels the trace when a check fails.
struct SendCase {
    const char* name;
    std::function<SendStatus(CIPCameraControl&)> send;
    Bytes expected;
};

// Built anew on each call, so both tests run the same operations in the same order. In every
// expected message byte 6 equals the message's total length: 8, 12 (0x0C), 14 (0x0E) or 38 (0x26).
std::vector<SendCase> SendCases()
{
    std::array<uint8_t, kYTDataSize> cruise{};
    cruise[1] = 2;
    // Eight header bytes, then the data, so cruise[1] = 2 is expected at byte 9 and zeros fill the
    // message out to 38 bytes.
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
    test::RecordingControlLink link;
};

// All cases share one connection in turn. Reading exactly each expected length keeps one case's
// bytes from being taken as the next's, and the final silence check catches anything sent beyond
// them.
TEST_F(ControlSendTest, EachOperationSendsItsBytesInOneMessage)
{
    test::LoopbackPeer camera;
    CIPCameraControl control("127.0.0.1", camera.port(), link);
    ASSERT_EQ(control.OpenSocket(), 0);
    ASSERT_TRUE(camera.accept());
    for (const SendCase& c : SendCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.send(control), SendStatus::kSent);
        EXPECT_EQ(camera.read(c.expected.size()), c.expected);
    }
    EXPECT_TRUE(camera.silent());
}

// Which operations tell the operator is the panels' business; every one reports that it sent
// nothing because the connection was not open.
TEST_F(ControlSendTest, NotConnectedSendsNothingAndSaysSo)
{
    test::LoopbackPeer camera;
    CIPCameraControl control("127.0.0.1", camera.port(), link);
    ASSERT_EQ(control.OpenSocket(), 0);
    ASSERT_TRUE(camera.accept());
    // The flag is cleared while the socket stays open, so only the flag can keep these sends from
    // reaching the peer.
    control.m_bConnected = 0;
    for (const SendCase& c : SendCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.send(control), SendStatus::kNotConnected);
    }
    EXPECT_TRUE(camera.silent());
}

TEST_F(ControlSendTest, SendOnClosedPeerFailsWithoutSignal)
{
    // Held by pointer so the peer can be destroyed while the control's socket stays open.
    auto camera = std::make_unique<test::LoopbackPeer>();
    CIPCameraControl control("127.0.0.1", camera->port(), link);
    ASSERT_EQ(control.OpenSocket(), 0);
    ASSERT_TRUE(camera->accept());
    camera.reset();
    // The first send may still be accepted by the kernel; later ones must fail, never SIGPIPE.
    SendStatus result = SendStatus::kSent;
    // At most 50 tries, stopping at the first result other than kSent.
    for (int i = 0; i < 50 && result == SendStatus::kSent; ++i)
        result = control.Reboot();
    EXPECT_EQ(result, SendStatus::kFailed);
}

TEST_F(ControlSendTest, NoAddressNeverConnects)
{
    // Linux would take 0.0.0.0 for this computer; the loopback guard stops the test if it tries.
    for (const char* ip : {"0.0.0.0", ""}) {
        SCOPED_TRACE(ip);
        // Nothing listens here; the address alone must make OpenSocket return -1 and leave the
        // control not connected.
        CIPCameraControl control(ip, 9000, link);
        EXPECT_EQ(control.OpenSocket(), -1);
        EXPECT_EQ(control.m_bConnected, 0);
    }
}

}  // namespace
}  // namespace lv
