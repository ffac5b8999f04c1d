// The dead-pixel exchanges of the control connection over a loopback socket: the 32-byte
// status assembled from however many pieces it comes in, kept as far as it came when the
// connection ends early, the search's own receive time-out and its return, and the state query
// that ends every connect reporting what it found.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "control/camera_control.h"
#include "control/dpc_reply.h"
#include "fake_camera.h"
#include "loopback_peer.h"
#include "null_links.h"

namespace lv {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::DpcReplyBytes;
using Stage = DpcQueryOutcome::Stage;

// Request headers as four little-endian 16-bit fields: class 1, code 50 (search) or 74 (state
// query), then 0 and the length 8.
const Bytes kSearch = {1, 0, 50, 0, 0, 0, 8, 0};
const Bytes kStateQuery = {1, 0, 74, 0, 0, 0, 8, 0};

// ParseDpcInfo takes the mode from bytes 8 to 11 and the rest from bytes 12 to 31. Whatever did
// not arrive reads as zero, and bytes past 32 are ignored.
TEST(DpcReply, StatusIsBytesEightToThirtyOneAsFarAsTheyCame)
{
    const Bytes whole = DpcReplyBytes(74, -1, 0x33);
    struct Case {
        const char* name;
        Bytes reply;
        int32_t mode;
        size_t restKept;   // bytes of the 20 after the mode that came
    };
    // Example: "part of the mode" keeps bytes 8 and 9 of -1 (FF FF) with the missing two bytes
    // zero, which gives 0x0000FFFF. "Part of the rest" has 20 bytes, so 8 of the 20 rest bytes
    // after byte 12.
    const Case cases[] = {
        {"whole", whole, -1, 20},
        {"longer than 32", test::Concat({whole, Bytes(8, 0x77)}), -1, 20},
        {"header and mode", Bytes(whole.begin(), whole.begin() + 12), -1, 0},
        {"part of the mode", Bytes(whole.begin(), whole.begin() + 10), 0xFFFF, 0},
        {"part of the rest", Bytes(whole.begin(), whole.begin() + 20), -1, 8},
        {"header only", Bytes(whole.begin(), whole.begin() + 8), 0, 0},
        {"nothing", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DpcInfo info = ParseDpcInfo(c.reply);
        EXPECT_EQ(info.curDpcMode, c.mode);
        // Rest bytes past what arrived must be zero, not left over from elsewhere.
        for (size_t i = 0; i < info.rest.size(); ++i)
            EXPECT_EQ(info.rest[i], i < c.restKept ? 0x33 : 0) << i;
    }
}

// A control connection open to a loopback camera of its own.
struct OpenConnection {
    OpenConnection()
    {
        // A failure here is only recorded; construction goes on, so each test's own checks also
        // fail.
        EXPECT_EQ(control.OpenSocket(), 0);
        EXPECT_TRUE(camera.accept());
    }
    test::RecordingControlLink link;
    test::LoopbackPeer camera;
    CIPCameraControl control{"127.0.0.1", camera.port(), link};
};

// Mixes in an open connection, so each DpcQuery test starts connected and uses control, camera and
// link directly.
class DpcQuery : public ::testing::Test, protected OpenConnection {};

// A plain TEST with a fresh connection per case, because cases that close the camera's side leave
// the connection unusable.
TEST(DpcReadTest, TheReplyInPiecesOrCutShort)
{
    const Bytes reply = DpcReplyBytes(50, 6, 0x44);
    struct Case {
        const char* name;
        std::vector<Bytes> pieces;   // sent with a pause between them
        bool closeAfter;
        std::optional<QueryFailure> failure;
        int32_t mode;
    };
    const Case cases[] = {
        {"at once", {reply}, false, std::nullopt, 6},
        {"in three pieces", {Bytes(reply.begin(), reply.begin() + 5), Bytes(reply.begin() + 5, reply.begin() + 12),
                             Bytes(reply.begin() + 12, reply.end())},
         false, std::nullopt, 6},
        {"byte by byte", [&] {
             std::vector<Bytes> bytes;
             for (uint8_t b : reply)
                 bytes.push_back({b});
             return bytes;
         }(),
         false, std::nullopt, 6},
        {"cut after the mode", {Bytes(reply.begin(), reply.begin() + 12)}, true, QueryFailure::kIncomplete, 6},
        {"cut in the header", {Bytes(reply.begin(), reply.begin() + 6)}, true, QueryFailure::kIncomplete, 0},
        {"closed without a byte", {}, true, QueryFailure::kNoReply, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenConnection open;
        test::LoopbackPeer& camera = open.camera;
        CIPCameraControl& control = open.control;
        auto reading = std::async(std::launch::async, [&] { return control.ReadDpcInfo({50}); });
        EXPECT_EQ(camera.read(8), kSearch);
        // The 2 ms pause between pieces makes each piece arrive on its own, so the client has to
        // put the reply together from several receives.
        for (const Bytes& piece : c.pieces) {
            camera.write(piece);
            std::this_thread::sleep_for(2ms);
        }
        // Closing the camera's end makes the client's next receive see the end of the connection.
        if (c.closeAfter)
            ::close(camera.takeConnection());
        const DpcReading r = reading.get();
        EXPECT_EQ(r.failure, c.failure);
        // Cut after 12 bytes keeps mode 6 but still fails with kIncomplete; cut at 6 bytes never
        // reaches the mode, which stays 0.
        EXPECT_EQ(r.info.curDpcMode, c.mode);
        EXPECT_EQ(r.info.rest[0], r.answered() ? 0x44 : 0);   // the rest came only with a whole reply
    }
}

TEST_F(DpcQuery, ASearchWaitsFiveMinutesForItsReplyAndPutsTheTimeOutBack)
{
    // The connection's time-out as it stands, none at first, then the 10 s the lens query leaves.
    for (const int before : {0, 10000}) {
        SCOPED_TRACE(before);
        if (before != 0) {
            auto lens = std::async(std::launch::async, [&] { return control.AdjustZoom(); });
            camera.read(8);
            camera.write(test::Concat({test::Le32(1), test::Le32(0)}));
            ASSERT_TRUE(lens.get().ok());
        }
        ASSERT_EQ(control.GetRecvTimeoutMs(), before);
        CIPCameraControl::DpcRead search{50, CIPCameraControl::kDpcSearchTimeoutMs, true, true};
        auto reading = std::async(std::launch::async, [&] { return control.ReadDpcInfo(search); });
        EXPECT_EQ(camera.read(8), kSearch);
        // While the search waits, the time-out is kDpcSearchTimeoutMs, 300000 ms.
        EXPECT_EQ(control.GetRecvTimeoutMs(), 300000);
        camera.write(DpcReplyBytes(50, 8));
        const DpcReading r = reading.get();
        EXPECT_TRUE(r.answered());
        EXPECT_TRUE(r.timeoutRestored);
        EXPECT_EQ(r.info.curDpcMode, 8);
        // The time-out goes back to what it was before the search, 0 or 10000, not to a fixed
        // value.
        EXPECT_EQ(control.GetRecvTimeoutMs(), before);
    }
}

TEST_F(DpcQuery, AnExchangeThatNeedsItsTimeOutSendsNothingWithoutIt)
{
    // After ShutdownSocket the socket's time-out can no longer be read, so an exchange that must
    // change it refuses before sending.
    control.ShutdownSocket();   // the time-out cannot be read any more
    CIPCameraControl::DpcRead search{50, CIPCameraControl::kDpcSearchTimeoutMs, true, true};
    const DpcReading r = control.ReadDpcInfo(search);
    EXPECT_EQ(r.failure, QueryFailure::kTimeoutNotSet);
    // Nothing reaches the camera within 200 ms.
    EXPECT_TRUE(camera.read(8, 200).empty());
}

TEST_F(DpcQuery, StopEndsTheSearchWaitAtOnce)
{
    CIPCameraControl::DpcRead search{50, CIPCameraControl::kDpcSearchTimeoutMs, true, true};
    auto reading = std::async(std::launch::async, [&] { return control.ReadDpcInfo(search); });
    EXPECT_EQ(camera.read(8), kSearch);
    control.Stop();
    // The 20 s bound is far below the five-minute search time-out, so a ready result means Stop
    // ended the wait.
    ASSERT_EQ(reading.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(reading.get().failure, QueryFailure::kNoReply);
}

TEST_F(DpcQuery, TheStateQueryReportsAskingThenWhatItFound)
{
    struct Case {
        const char* name;
        std::function<void(test::LoopbackPeer&)> camera;
        Stage stage;
        int32_t mode;
    };
    // "Cut short" sends 16 bytes: the mode 6 arrives but the rest does not, so the outcome is
    // kNoAnswer with the mode kept.
    const Case cases[] = {
        {"answered", [](test::LoopbackPeer& c) { c.write(DpcReplyBytes(74, 3)); }, Stage::kAnswered, 3},
        {"answered -1", [](test::LoopbackPeer& c) { c.write(DpcReplyBytes(74, -1)); }, Stage::kAnswered, -1},
        // The camera does not know the query; here it says so by closing rather than in 10 s.
        {"no answer", [](test::LoopbackPeer& c) { ::close(c.takeConnection()); }, Stage::kNoAnswer, 0},
        {"cut short", [](test::LoopbackPeer& c) {
             const Bytes reply = DpcReplyBytes(74, 6);
             c.write(Bytes(reply.begin(), reply.begin() + 16));
             ::close(c.takeConnection());
         },
         Stage::kNoAnswer, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenConnection open;
        test::LoopbackPeer& peer = open.camera;
        CIPCameraControl& worker = open.control;
        // DpcProcess sends the state query 1:74 and reports twice to the link: kAsking before the
        // wait, then the outcome with the same info it returns.
        auto outcome = std::async(std::launch::async, [&] { return worker.DpcProcess(); });
        EXPECT_EQ(peer.read(8), kStateQuery);
        c.camera(peer);
        const DpcQueryOutcome o = outcome.get();
        EXPECT_EQ(o.stage, c.stage);
        EXPECT_EQ(o.info.curDpcMode, c.mode);
        const auto reported = open.link.DpcQueries();
        ASSERT_EQ(reported.size(), 2u);
        EXPECT_EQ(reported[0].stage, Stage::kAsking);
        EXPECT_EQ(reported[1].stage, c.stage);
        EXPECT_EQ(reported[1].info, o.info);
        // A camera that does not answer keeps its connection.
        EXPECT_TRUE(worker.HasSocket());
    }
}

// When the state query cannot be sent, the outcome is kNotSent and the socket is dropped; the link
// still hears both reports, asking and the outcome.
TEST_F(DpcQuery, AStateQueryThatCannotGoOutEndsTheSocket)
{
    control.ShutdownSocket();
    const DpcQueryOutcome o = control.DpcProcess();
    EXPECT_EQ(o.stage, Stage::kNotSent);
    EXPECT_FALSE(control.HasSocket());
    EXPECT_EQ(link.DpcQueries().size(), 2u);
}

}  // namespace
}  // namespace lv
