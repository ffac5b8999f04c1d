// Every named operation on a camera session, as bytes on the wire: a session whose control
// connection is open to a loopback peer standing in for the camera, and the bytes the peer reads,
// written out as literals (never built with the command table they check).
#include "ops/camera_operations.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "control/head_commands.h"
#include "device/camera_session.h"
#include "loopback_peer.h"

namespace lv {
namespace {

using Bytes = std::vector<uint8_t>;
using ops::OpResult;

// run takes the session pointer, so one case list serves the connected, unconnected and
// null-session tests.
struct OpCase {
    const char* name;
    std::function<OpResult(CameraSession*)> run;
    // The exact bytes the peer must read; their count is also how many bytes the test reads for
    // the case.
    Bytes expected;
};

// A head command's 38 bytes: its header, then the body's first bytes, zeros for the rest.
Bytes HeadBody(uint8_t code, Bytes body)
{
    // Eight header bytes; 0x26 is 38, the size this function always returns, the 8 here plus the
    // 30 body bytes.
    Bytes out = {0x00, 0x00, code, 0x00, 0x00, 0x00, 0x26, 0x00};
    // resize pads a short body with zeros to 30 bytes and would cut a longer one; for "add preset"
    // 7 given bytes become 30.
    body.resize(30, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Looks a movement up by name in the head-movement table, so each name used below must be in it.
const HeadMovement& Movement(const char* name) { return *FindHeadMovement(name); }

// Built anew on each call, so each test walks its own list; every expected byte is a literal.
std::vector<OpCase> OpCases()
{
    return {
        // Class 1, the camera.
        {"video standard P", [](auto* s) { return ops::SetVideoStandard(s, ops::VideoStandard::kP); },
         {0x01, 0x00, 0x22, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x03, 0x00, 0x00, 0x00}},
        {"video standard N", [](auto* s) { return ops::SetVideoStandard(s, ops::VideoStandard::kN); },
         {0x01, 0x00, 0x22, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"image inversion", [](auto* s) { return ops::InvertImage(s); }, {0x01, 0x00, 0x28, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"reboot", [](auto* s) { return ops::Reboot(s); }, {0x01, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"drop frame 1/3", [](auto* s) { return ops::SetDropFrame(s, 3); },
         {0x01, 0x00, 0x2E, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x03, 0x00, 0x00, 0x00}},
        {"resolution 1280*720", [](auto* s) { return ops::SetResolution(s, ops::Resolution::k1280x720); },
         {0x01, 0x00, 0x33, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x02, 0x00, 0x00, 0x00}},
        {"resolution 960*720", [](auto* s) { return ops::SetResolution(s, ops::Resolution::k960x720); },
         {0x01, 0x00, 0x33, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x04, 0x00, 0x00, 0x00}},
        {"IR LED test mode", [](auto* s) { return ops::IrLedTestMode(s); }, {0x01, 0x00, 0x39, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"light leakage detection", [](auto* s) { return ops::DetectLightLeakage(s); },
         {0x01, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"exposure mode on", [](auto* s) { return ops::SetExposureMode(s, true); },
         {0x01, 0x00, 0x50, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"exposure mode off", [](auto* s) { return ops::SetExposureMode(s, false); },
         {0x01, 0x00, 0x50, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"IR-cut switch by hardware and software",
         [](auto* s) { return ops::SetIrCutMode(s, ops::IrCutMode::kHardwareAndSoftware); },
         {0x01, 0x00, 0x52, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"IR-cut switch by hardware", [](auto* s) { return ops::SetIrCutMode(s, ops::IrCutMode::kHardware); },
         {0x01, 0x00, 0x52, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"light on", [](auto* s) { return ops::SetLight(s, ops::Light::kOn); },
         {0x01, 0x00, 0x53, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"light off", [](auto* s) { return ops::SetLight(s, ops::Light::kOff); },
         {0x01, 0x00, 0x53, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"IR-cut filter 0", [](auto* s) { return ops::SetIrCut(s, 0); },
         {0x01, 0x00, 0x54, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"IR-cut filter 1", [](auto* s) { return ops::SetIrCut(s, 1); },
         {0x01, 0x00, 0x54, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"IR daytime", [](auto* s) { return ops::IrDaytime(s); }, {0x01, 0x00, 0x55, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"nature light mode", [](auto* s) { return ops::SetLightMode(s, ops::LightMode::kNature); },
         {0x01, 0x00, 0x58, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"unnatural light mode", [](auto* s) { return ops::SetLightMode(s, ops::LightMode::kUnnatural); },
         {0x01, 0x00, 0x58, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"auto white balance", [](auto* s) { return ops::AutoWhiteBalance(s); },
         {0x01, 0x00, 0x6C, 0x00, 0x01, 0x00, 0x08, 0x00}},
        {"IR iris", [](auto* s) { return ops::IrIris(s); }, {0x01, 0x00, 0x78, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"three sets of lights", [](auto* s) { return ops::OpenLightSets(s, 3); },
         {0x01, 0x00, 0x96, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x03, 0x00, 0x00, 0x00}},
        // The dead-pixel steps.
        {"dead-pixel mode", [](auto* s) { return ops::EnterDpcMode(s); }, {0x01, 0x00, 0x49, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"dead-pixel search step", [](auto* s) { return ops::DpcSearchStep(s); },
         {0x01, 0x00, 0x32, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"delete dead pixels", [](auto* s) { return ops::DeleteDeadPixels(s); },
         {0x01, 0x00, 0x46, 0x00, 0x00, 0x00, 0x08, 0x00}},
        // Class 0, the head: each movement's start and stop.
        {"up", [](auto* s) { return ops::StartHeadMovement(s, Movement("up")); }, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"up stop", [](auto* s) { return ops::StopHeadMovement(s, Movement("up")); }, {0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"down", [](auto* s) { return ops::StartHeadMovement(s, Movement("down")); }, {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"down stop", [](auto* s) { return ops::StopHeadMovement(s, Movement("down")); }, {0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"left", [](auto* s) { return ops::StartHeadMovement(s, Movement("left")); }, {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"left stop", [](auto* s) { return ops::StopHeadMovement(s, Movement("left")); }, {0x00, 0x00, 0x17, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"right", [](auto* s) { return ops::StartHeadMovement(s, Movement("right")); }, {0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"right stop", [](auto* s) { return ops::StopHeadMovement(s, Movement("right")); }, {0x00, 0x00, 0x17, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"focus near", [](auto* s) { return ops::StartHeadMovement(s, Movement("focus-near")); }, {0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"focus near stop", [](auto* s) { return ops::StopHeadMovement(s, Movement("focus-near")); }, {0x00, 0x00, 0x1A, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"focus far", [](auto* s) { return ops::StartHeadMovement(s, Movement("focus-far")); }, {0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"focus far stop", [](auto* s) { return ops::StopHeadMovement(s, Movement("focus-far")); }, {0x00, 0x00, 0x1A, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"zoom out", [](auto* s) { return ops::StartHeadMovement(s, Movement("zoom-out")); }, {0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"zoom out stop", [](auto* s) { return ops::StopHeadMovement(s, Movement("zoom-out")); }, {0x00, 0x00, 0x19, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"zoom in", [](auto* s) { return ops::StartHeadMovement(s, Movement("zoom-in")); }, {0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"zoom in stop", [](auto* s) { return ops::StopHeadMovement(s, Movement("zoom-in")); }, {0x00, 0x00, 0x19, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"aperture on", [](auto* s) { return ops::SetAperture(s, true); }, {0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"aperture off", [](auto* s) { return ops::SetAperture(s, false); }, {0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"auto focus", [](auto* s) { return ops::AutoFocus(s); }, {0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"manual focus", [](auto* s) { return ops::ManualFocus(s); }, {0x00, 0x00, 0x33, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"set up preset position", [](auto* s) { return ops::SetupPresetPosition(s); },
         {0x00, 0x00, 0x39, 0x00, 0x00, 0x00, 0x08, 0x00}},
        {"specific lens correction", [](auto* s) { return ops::SpecificLensCorrection(s); },
         {0x00, 0x00, 0x78, 0x00, 0x00, 0x00, 0x08, 0x00}},
        // The presets: preset 5 ("gate") of group 3 every 10 s.
        {"add preset", [](auto* s) { return ops::AddPreset(s, 5, 2, 10, "gate"); },
         HeadBody(0x13, {0x04, 0x02, 0x0A, 'g', 'a', 't', 'e'})},
        {"delete preset", [](auto* s) { return ops::DeletePreset(s, 5, 2); }, HeadBody(0x14, {0x04, 0x02})},
        {"cruise on", [](auto* s) { return ops::SetCruise(s, 2, true); }, HeadBody(0x50, {0x00, 0x02})},
        {"cruise off", [](auto* s) { return ops::SetCruise(s, 2, false); }, HeadBody(0x51, {0x00, 0x02})},
        // Class 2, the network identity.
        {"set IP address", [](auto* s) { return ops::SetIp(s, {192, 168, 1, 201}); },
         {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0xC0, 0xA8, 0x01, 0xC9}},
        {"set MAC address", [](auto* s) { return ops::SetMac(s, {0x00, 0x00, 0x12, 0x34, 0x56, 0x78}); },
         {0x02, 0x00, 0x05, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00}},
        // Any message as it stands.
        {"raw 1:84 with 1", [](auto* s) { return ops::SendRaw(s, BuildValue(1, 84, 1)); },
         {0x01, 0x00, 0x54, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00}},
    };
}

// A session whose threads never start: its control connection is opened to the peer by hand, and
// the operations send on it from the test's thread.
class CameraOperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The control connection goes to the peer's port on the loopback address; the other port
        // is the discard port, where nothing connects.
        session = CameraSession::Create({"127.0.0.1", kNoCameraPort, camera.port(), 0}, nullptr);
        // ASSERT in SetUp ends the test, so no case runs against a connection that failed to open;
        // OpenSocket returns 0 on success.
        ASSERT_EQ(session->control()->OpenSocket(), 0);
        // The peer accepts only after the session has connected, pairing both ends before any case
        // sends.
        ASSERT_TRUE(camera.accept());
    }

    // The discard port: nothing connects there.
    static constexpr uint16_t kNoCameraPort = 9;
    // The loopback peer that receives every byte the session sends; gtest builds a new fixture,
    // and so a new peer and session, for each test.
    test::LoopbackPeer camera;
    // Create hands back a shared pointer; the cases pass its raw pointer, as the operations take
    // one.
    std::shared_ptr<CameraSession> session;
};

TEST_F(CameraOperationsTest, EachOperationSendsItsBytesInOneMessage)
{
    for (const OpCase& c : OpCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(session.get()), OpResult::kSent);
        // Reading exactly the expected count per case keeps one case's bytes from being read as
        // the next case's.
        EXPECT_EQ(camera.read(c.expected.size()), c.expected);
    }
    // No bytes are left over, so no operation sent more than its own bytes.
    EXPECT_TRUE(camera.silent());
}

TEST_F(CameraOperationsTest, AConnectionThatIsNotOpenSendsNothing)
{
    // Clearing the flag leaves the socket open, so silence at the peer shows the operations refuse
    // on the flag alone.
    session->control()->m_bConnected = 0;
    for (const OpCase& c : OpCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(session.get()), OpResult::kNotConnected);
    }
    EXPECT_TRUE(camera.silent());
}

TEST_F(CameraOperationsTest, WithoutASessionNothingIsSent)
{
    for (const OpCase& c : OpCases()) {
        SCOPED_TRACE(c.name);
        // A null session gives kNoConnection, kept apart from kNotConnected for a session that
        // exists.
        EXPECT_EQ(c.run(nullptr), OpResult::kNoConnection);
    }
    EXPECT_TRUE(camera.silent());
}

TEST_F(CameraOperationsTest, ASendThatFailsSaysSo)
{
    // The socket is shut on this side while the connection still counts as open: every send
    // call fails.
    session->control()->ShutdownSocket();
    for (const OpCase& c : OpCases()) {
        SCOPED_TRACE(c.name);
        // The flag still reads as connected, so kSendFailed comes from the failing send call
        // itself.
        EXPECT_EQ(c.run(session.get()), OpResult::kSendFailed);
    }
}

}  // namespace
}  // namespace lv
