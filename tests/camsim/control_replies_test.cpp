// What the simulated camera answers to each control message, byte for byte, and what it changes.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "control/replies.h"
#include "control_responder.h"
#include "control_test_support.h"

namespace camsim {
namespace {

// Rebuilds what the framer would hand on from a built message. The header is decoded from the
// first 8 bytes, and the payload is the bytes after it up to m.size, with the rest of the buffer
// ignored. The decode result is dereferenced directly, so this helper relies on the builders
// producing a valid header.
ReceivedMessage Msg(const lv::ControlMessage& m)
{
    ReceivedMessage r;
    r.header = *lv::DecodeControlHeader(m.view());
    r.payload.assign(m.bytes.begin() + 8, m.bytes.begin() + static_cast<long>(m.size));
    return r;
}

ReceivedMessage Bare(uint16_t cls, uint16_t code) { return Msg(lv::BuildBare(cls, code)); }

// Builds a YT data body: preset index in byte 0, group in byte 1, interval in byte 2, and at most
// 26 name bytes from byte 3. All other bytes stay zero.
std::array<uint8_t, lv::kYTDataSize> YTBody(int preset, int group, int interval, const std::string& name = "")
{
    std::array<uint8_t, lv::kYTDataSize> body{};
    body[0] = static_cast<uint8_t>(preset);
    body[1] = static_cast<uint8_t>(group);
    body[2] = static_cast<uint8_t>(interval);
    std::memcpy(body.data() + 3, name.data(), std::min<size_t>(name.size(), 26));
    return body;
}

struct Camera {
    // options and state are declared before responder, so they are built first and the responder
    // is handed both. Its clock reads nowMs, so a test moves time by changing nowMs.
    explicit Camera(ControlOptions o = {}) : options(std::move(o)), responder(options, state, nullptr, [this] { return nowMs; }) {}
    ControlOptions options;
    CameraState state;
    int64_t nowMs = 1000;
    ControlResponder responder;
};

// --- Every query: its reply's exact size and layout --------------------------------------------

struct ReplyCase {
    const char* name;
    uint16_t cls, code;
    std::vector<uint8_t> expected;   // the whole reply; empty: no reply at all
};

class ReplyTable : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTable, ExactBytes)
{
    const ReplyCase& c = GetParam();
    // These options fix the table's answers: head version 2.5, lens 1234 with state 1, and
    // dead-pixel mode 3.
    ControlOptions o;
    o.headMajor = 2;
    o.headMinor = 5;
    o.lensValue = 1234;
    o.lensState = 1;
    o.dpcScenario = {3};
    Camera cam(o);
    ControlAction a = cam.responder.handle(Bare(c.cls, c.code));
    if (c.expected.empty()) {
        EXPECT_FALSE(a.reply.has_value()) << c.name;
    } else {
        ASSERT_TRUE(a.reply.has_value()) << c.name;
        // Comparing hex strings makes a failure show the differing bytes.
        EXPECT_EQ(test::Hex(*a.reply), test::Hex(c.expected)) << c.name;
    }
}

// In the lens reply, 1234 is 0x04D2, written little-endian as D2 04, followed by state 1 as a
// 32-bit number. An empty expected reply marks commands that must get no reply at all.
INSTANTIATE_TEST_SUITE_P(
    Control, ReplyTable,
    ::testing::Values(
        // value 1234, state 1 ("Gasket thinner"), no header.
        ReplyCase{"0:100 lens", 0, 100, {0xD2, 0x04, 0, 0, 0x01, 0, 0, 0}},
        // header {0,101,0,12}, major 2, minor 5, two ignored bytes.
        ReplyCase{"0:101 head version", 0, 101, {0, 0, 101, 0, 0, 0, 12, 0, 2, 5, 0, 0}},
        // no head upgrade running: 0.0 %.
        ReplyCase{"0:104 progress", 0, 104, {0, 0, 104, 0, 0, 0, 12, 0, 0, 0, 0, 0}},
        // header {1,74,0,32}, mode 3, 20 zero bytes.
        ReplyCase{"1:74 dead-pixel state", 1, 74, {1, 0, 74, 0, 0, 0, 32, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        ReplyCase{"0:0 tilt up", 0, 0, {}},
        ReplyCase{"0:57 preset position", 0, 57, {}},
        ReplyCase{"0:120 specific lens correction", 0, 120, {}},
        ReplyCase{"1:40 inversion", 1, 40, {}},
        ReplyCase{"1:60 light leakage", 1, 60, {}},
        ReplyCase{"1:85 IR daytime", 1, 85, {}},
        ReplyCase{"1:120 IR iris", 1, 120, {}}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return "case" + std::to_string(info.index); });

TEST(ControlReplies, NegativeVersionAndLensStateTravelAsSignedNumbers)
{
    // Negative values are written in two's complement: -1 and -128 become the bytes ff and 80, and
    // -5 becomes fb ff ff ff.
    EXPECT_EQ(test::Hex(BuildHeadVersionReply(-1, -128)), "000065000000" "0c00" "ff800000");
    EXPECT_EQ(test::Hex(BuildLensReply(-5, -1)), "fbffffffffffffff");
}

// --- The PTZ information record --------------------------------------------------------------

TEST(ControlReplies, PtzRecordFollowsAddAndDelete)
{
    ControlOptions o;
    // Seeds and the IDs in the comments count from 1, while the record and the YT bodies count
    // from 0. So seed group 1, ID 1 lands at group 0, index 0.
    o.presets = {{1, 1, "door", 5}};
    Camera cam(o);

    auto record = *cam.responder.handle(Bare(0, 32)).reply;
    // The record is 16444 bytes, and its header's length field carries that same size, 0x403C.
    ASSERT_EQ(record.size(), 16444u);
    EXPECT_EQ(lv::PtzPresetName(record, 0, 0), "door");
    EXPECT_EQ(lv::PtzCruiseCount(record, 0), 1);

    // ID 7 "gate" interval 15 into group 1, ID 5 "yard" interval 10 into group 2.
    EXPECT_FALSE(cam.responder.handle(Msg(lv::BuildYTData(19, YTBody(6, 0, 15, "gate")))).reply);
    // Code 19 adds a preset and answers nothing, as the check above requires.
    cam.responder.handle(Msg(lv::BuildYTData(19, YTBody(4, 1, 10, "yard"))));
    record = *cam.responder.handle(Bare(0, 32)).reply;
    ASSERT_EQ(record.size(), 16444u);
    EXPECT_EQ(lv::PtzCruiseCount(record, 0), 2);
    EXPECT_EQ(lv::PtzPresetName(record, 0, 6), "gate");
    EXPECT_EQ(lv::PtzCruiseEntry(record, 0, 1).presetIndex, 6);
    EXPECT_EQ(lv::PtzCruiseEntry(record, 0, 1).interval, 15);
    EXPECT_EQ(lv::PtzCruiseCount(record, 1), 1);
    EXPECT_EQ(lv::PtzPresetName(record, 1, 4), "yard");
    // Literal offsets: name of preset 6 of group 0 at 44 + 6 * 28 + 2; cruise 0 at 14380.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 44 + 6 * 28 + 2)), "gate");
    EXPECT_EQ(record[14380], 2);
    // Cruise entries follow a 4-byte count and take four bytes each. Entry 1 therefore starts at
    // 14380 + 8, with its preset index there and its interval two bytes on. Group 1's cruise block
    // starts 516 bytes after group 0's.
    EXPECT_EQ(record[14380 + 4 + 4], 6);
    EXPECT_EQ(record[14380 + 4 + 6], 15);
    EXPECT_EQ(record[14380 + 516], 1);

    // Delete ID 1 of group 1: its name and its cruise entry go.
    cam.responder.handle(Msg(lv::BuildYTData(20, YTBody(0, 0, 0))));
    record = *cam.responder.handle(Bare(0, 32)).reply;
    EXPECT_EQ(lv::PtzPresetName(record, 0, 0), "");
    ASSERT_EQ(lv::PtzCruiseCount(record, 0), 1);
    EXPECT_EQ(lv::PtzCruiseEntry(record, 0, 0).presetIndex, 6);
}

TEST(ControlReplies, PresetOfAGroupBeyondFourIsIgnored)
{
    Camera cam;
    // Group index 4 names a fifth group, which the record does not keep, so the record stays all
    // zeros apart from its header.
    cam.responder.handle(Msg(lv::BuildYTData(19, YTBody(0, 4, 5, "x"))));
    auto record = *cam.responder.handle(Bare(0, 32)).reply;
    // Nothing but the header naming 0:32.
    std::vector<uint8_t> empty(16444, 0);
    // Code 32 sits at byte 2, and the length 16444 = 0x403C sits little-endian at bytes 6 and 7.
    empty[2] = 32;
    empty[6] = 0x3c;
    empty[7] = 0x40;
    EXPECT_EQ(record, empty);
}

// --- Head upgrade progress ------------------------------------------------------------------

float Percent(const std::vector<uint8_t>& reply)
{
    EXPECT_EQ(reply.size(), 12u);
    // The percentage is a float whose bits travel as a 32-bit number after the 8-byte header.
    return std::bit_cast<float>(lv::GetU32(reply.data() + 8));
}

TEST(ControlReplies, HeadUpgradeProgressRisesToHundred)
{
    ControlOptions o;
    // With a 4000 ms upgrade, 1000 ms after the first chunk the progress is 1000 / 4000 = 25 %.
    o.headUpgradeMs = 4000;
    Camera cam(o);
    std::vector<uint8_t> file(1500, 0x11);
    EXPECT_EQ(Percent(*cam.responder.handle(Bare(0, 104)).reply), 0.0f);

    cam.responder.handle(Msg(lv::BuildFirmwareChunk(0, 102, 0, std::span(file).first(1016))));
    cam.nowMs += 1000;
    EXPECT_FLOAT_EQ(Percent(*cam.responder.handle(Bare(0, 104)).reply), 25.0f);
    cam.responder.handle(Msg(lv::BuildFirmwareChunk(0, 102, 1, std::span(file).subspan(1016))));
    // Until the image is closed and verified the head cannot be done.
    cam.nowMs += 10000;
    EXPECT_FLOAT_EQ(Percent(*cam.responder.handle(Bare(0, 104)).reply), 99.0f);
    // 1,500 bytes of 0x11: 375 words of 0x11111111.
    const uint32_t sum = 375u * 0x11111111u;
    cam.responder.handle(Msg(lv::BuildFirmwareClose(0, 102, sum)));
    // 100 % is reported on the first query after a close whose sum matches the bytes sent.
    EXPECT_FLOAT_EQ(Percent(*cam.responder.handle(Bare(0, 104)).reply), 100.0f);
    // Then idle again for the next upgrade.
    EXPECT_FLOAT_EQ(Percent(*cam.responder.handle(Bare(0, 104)).reply), 0.0f);
}

// --- The dead-pixel scenario ------------------------------------------------------------------

int Mode(const std::vector<uint8_t>& reply)
{
    // The dead-pixel mode is a signed 32-bit number after the header, so a mode of -1 comes back
    // as -1.
    EXPECT_EQ(reply.size(), 32u);
    return static_cast<int32_t>(lv::GetU32(reply.data() + 8));
}

struct DpcStepCase {
    const char* name;
    std::vector<int> scenario;
    bool silent;
    // The commands in turn and what the camera does: the answered mode (or -100 for none) and
    // whether it reboots.
    std::vector<std::tuple<uint16_t, int, bool>> steps;
};

class DpcTable : public ::testing::TestWithParam<DpcStepCase> {};

TEST_P(DpcTable, PlaysScenario)
{
    const DpcStepCase& c = GetParam();
    ControlOptions o;
    o.dpcScenario = c.scenario;
    o.dpcSilent = c.silent;
    // Downtime is zero because the steps after a restart are sent at the same nowMs.
    o.rebootDowntimeMs = 0;
    Camera cam(o);
    int i = 0;
    for (auto [code, answer, reboots] : c.steps) {
        ControlAction a = cam.responder.handle(Bare(1, code));
        if (answer == -100) {
            EXPECT_FALSE(a.reply) << c.name << " step " << i;
        } else {
            ASSERT_TRUE(a.reply) << c.name << " step " << i;
            EXPECT_EQ(Mode(*a.reply), answer) << c.name << " step " << i;
            // Byte 2 is the low byte of the code, so the reply names the query or search it
            // answers.
            EXPECT_EQ((*a.reply)[2], code) << c.name << " step " << i;
        }
        // dropConnection is how a restart shows.
        EXPECT_EQ(a.dropConnection, reboots) << c.name << " step " << i;
        ++i;
    }
}

// A mode no scenario uses, marking a step that must get no reply.
constexpr int kNone = -100;
// Starting from -1, each 1:50 answers the next mode of the scenario without a restart. A silent
// camera answers neither 1:74 nor 1:50 and never restarts.
INSTANTIATE_TEST_SUITE_P(
    Control, DpcTable,
    ::testing::Values(
        // Has dead pixels: 1:73 restarts the camera in its dead-pixel mode, then two hardware
        // searches, the second followed by a restart; then the end state, and the deletion.
        DpcStepCase{"hardware", {0, 1, 3, 6}, false,
                    {{74, 0, false}, {73, kNone, true}, {74, 1, false}, {50, 3, false}, {74, 3, false},
                     {50, kNone, true}, {74, 6, false}, {70, kNone, true}, {74, 6, false}}},
        DpcStepCase{"software reported, too dark", {-1, 8}, false, {{74, -1, false}, {50, 8, false}, {74, 8, false}}},
        DpcStepCase{"software reported, to the end", {-1, 1, 6}, false,
                    {{74, -1, false}, {50, 1, false}, {50, 6, false}, {74, 6, false}}},
        DpcStepCase{"software reported, too many", {-1, 7}, false, {{74, -1, false}, {50, 7, false}}},
        DpcStepCase{"software reported, too bright", {-1, 9}, false, {{74, -1, false}, {50, 9, false}}},
        DpcStepCase{"already finished", {6}, false, {{74, 6, false}, {74, 6, false}}},
        DpcStepCase{"camera without the query", {0}, true,
                    {{74, kNone, false}, {50, kNone, false}, {50, kNone, false}, {74, kNone, false}}}),
    [](const ::testing::TestParamInfo<DpcStepCase>& info) { return "case" + std::to_string(info.index); });

// --- Commands that change the camera ---------------------------------------------------------

TEST(ControlReplies, CommandsChangeSharedState)
{
    Camera cam;
    // The three commands sent with 0 must reach irCut, lightOff and irCutMode.
    cam.responder.handle(Msg(lv::BuildValue(1, 84, 0)));
    cam.responder.handle(Msg(lv::BuildValue(1, 83, 0)));
    cam.responder.handle(Msg(lv::BuildValue(1, 82, 0)));
    EXPECT_EQ(cam.state.irCut, 0);
    EXPECT_EQ(cam.state.lightOff, 0);
    EXPECT_EQ(cam.state.irCutMode, 0);

    cam.responder.handle(Msg(lv::BuildSetIP({192, 168, 1, 201})));
    cam.responder.handle(Msg(lv::BuildSetMAC({0x00, 0x00, 0x12, 0x34, 0x56, 0x79})));
    EXPECT_EQ(cam.state.ip, (std::array<uint8_t, 4>{192, 168, 1, 201}));
    EXPECT_EQ(cam.state.mac, (std::array<uint8_t, 6>{0x00, 0x00, 0x12, 0x34, 0x56, 0x79}));

    // A 2:0 that does not carry four bytes changes nothing.
    ReceivedMessage bad{{2, 0, 0, 10}, {10, 0}};
    // The length says 10 but only two payload bytes follow, so the address set by BuildSetIP above
    // must stay.
    cam.responder.handle(bad);
    EXPECT_EQ(cam.state.ip, (std::array<uint8_t, 4>{192, 168, 1, 201}));
}

TEST(ControlReplies, RebootStartsDowntime)
{
    ControlOptions o;
    o.rebootDowntimeMs = 60000;
    Camera cam(o);
    const uint32_t before = cam.state.rebootGeneration;
    // 1:42 restarts the camera: the connection drops without a reply, and the reboot generation
    // goes up by exactly one. With 60000 ms of downtime and nowMs unchanged, the camera is still
    // rebooting.
    ControlAction a = cam.responder.handle(Bare(1, 42));
    EXPECT_TRUE(a.dropConnection);
    EXPECT_FALSE(a.reply);
    EXPECT_EQ(cam.state.rebootGeneration, before + 1);
    EXPECT_TRUE(cam.state.rebooting());
}

}  // namespace
}  // namespace camsim
