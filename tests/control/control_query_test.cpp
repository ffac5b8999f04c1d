// The control connection's queries over a loopback socket: head version, lens correction and
// the PTZ information record, with their typed results, when they give up, and the receive
// time-out they leave behind.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "base/thread_rules.h"
#include "control/camera_control.h"
#include "loopback_peer.h"
#include "null_links.h"
#include "scripted_source.h"

namespace lv {
namespace {

using test::Bytes;
using test::Concat;
using test::Le32;

class ControlQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(control.OpenSocket(), 0);
        ASSERT_TRUE(camera.accept());
    }

    // Runs the query on a worker, as jobs do, and answers it from the camera's side.
    template <class Query, class Answer>
    auto Exchange(Query query, size_t requestSize, Answer answer)
    {
        auto result = std::async(std::launch::async, query);
        request = camera.read(requestSize);
        answer();
        return result.get();
    }

    // Ends the connection with a reset, so that the client's receive fails.
    void ResetConnection() { camera.resetConnection(); }

    test::RecordingControlLink link;
    test::LoopbackPeer camera;
    CIPCameraControl control{"127.0.0.1", camera.port(), link};
    Bytes request;
};

TEST_F(ControlQuery, HeadVersionIsShownAsMajorDotMinor)
{
    const std::pair<Bytes, std::string> cases[] = {
        {{0, 0, 101, 0, 0, 0, 12, 0, 2, 5, 0, 0}, "2.5"},
        {{0, 0, 101, 0, 0, 0, 12, 0, 0xFF, 0xFE, 9, 9}, "-1.-2"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 10}, "10.0"},   // short reply: what is missing reads as 0
    };
    for (const auto& c : cases) {
        const Bytes& reply = c.first;
        const std::string& text = c.second;
        SCOPED_TRACE(text);
        const auto version = Exchange([&] { return control.GetYTVersion(); }, 8, [&] { camera.write(reply); });
        ASSERT_TRUE(version.ok());
        EXPECT_EQ(version.value(), text);
        EXPECT_EQ(request, (Bytes{0, 0, 101, 0, 0, 0, 8, 0}));
        EXPECT_EQ(control.YTVersion(), text);
        // The session hears of every version read, for the PTZ panel's label.
        EXPECT_EQ(link.Versions().back(), text);
    }
}

TEST_F(ControlQuery, HeadVersionFailureEndsTheSocket)
{
    const auto version = Exchange([&] { return control.GetYTVersion(); }, 8, [&] { ResetConnection(); });
    ASSERT_FALSE(version.ok());
    EXPECT_EQ(version.failure(), QueryFailure::kNoReply);
    EXPECT_FALSE(control.HasSocket());
    EXPECT_EQ(control.m_bConnected, 1);   // left as it was
    EXPECT_TRUE(link.Versions().empty());
    EXPECT_EQ(control.GetYTVersion().failure(), QueryFailure::kNotConnected);   // no socket any more
    EXPECT_EQ(control.Reboot(), SendStatus::kFailed);
}

TEST_F(ControlQuery, LensCorrectionGivesValueAndState)
{
    const std::pair<int32_t, int32_t> cases[] = {{1234, 1}, {-50, -1}, {0, 0}, {77, 7}};
    for (const auto& c : cases) {
        const int32_t value = c.first, state = c.second;
        SCOPED_TRACE(state);
        const auto lens = Exchange([&] { return control.AdjustZoom(); }, 8, [&] {
            camera.write(Concat({Le32(static_cast<uint32_t>(value)), Le32(static_cast<uint32_t>(state))}));
        });
        ASSERT_TRUE(lens.ok());
        EXPECT_TRUE(lens->complete);
        EXPECT_EQ(lens->value, value);
        EXPECT_EQ(lens->state, state);
        EXPECT_EQ(request, (Bytes{0, 0, 100, 0, 0, 0, 8, 0}));
        EXPECT_EQ(control.GetRecvTimeoutMs(), 10000);
    }
}

TEST_F(ControlQuery, LensCorrectionWaitsThirtySecondsMeanwhile)
{
    int during = 0;
    const auto lens = Exchange([&] { return control.AdjustZoom(); }, 8, [&] {
        during = control.GetRecvTimeoutMs();
        camera.write(Concat({Le32(1), Le32(0)}));
    });
    ASSERT_TRUE(lens.ok());
    EXPECT_EQ(during, 30000);
    EXPECT_EQ(control.GetRecvTimeoutMs(), 10000);
}

TEST_F(ControlQuery, LensCorrectionReplyInPiecesIsAssembled)
{
    const auto lens = Exchange([&] { return control.AdjustZoom(); }, 8, [&] {
        camera.write({0xD2, 0x04});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        camera.write({0, 0, 1, 0, 0, 0});
    });
    ASSERT_TRUE(lens.ok());
    EXPECT_TRUE(lens->complete);
    EXPECT_EQ(lens->value, 1234);
    EXPECT_EQ(lens->state, 1);
}

TEST_F(ControlQuery, LensCorrectionShortOrEmptyReplyIsIncompleteButNoFailure)
{
    for (const Bytes& reply : {Bytes{1, 2, 3}, Bytes{}}) {
        SCOPED_TRACE(reply.size());
        test::LoopbackPeer peer;
        CIPCameraControl c("127.0.0.1", peer.port(), link);
        ASSERT_EQ(c.OpenSocket(), 0);
        ASSERT_TRUE(peer.accept());
        auto result = std::async(std::launch::async, [&] { return c.AdjustZoom(); });
        peer.read(8);
        if (!reply.empty())
            peer.write(reply);
        ::shutdown(peer.connection(), SHUT_WR);
        const auto lens = result.get();
        ASSERT_TRUE(lens.ok());
        EXPECT_FALSE(lens->complete);
        EXPECT_EQ(c.GetRecvTimeoutMs(), 10000);
    }
}

TEST_F(ControlQuery, LensCorrectionReceiveFailureSetsTheTimeOutBack)
{
    const auto lens = Exchange([&] { return control.AdjustZoom(); }, 8, [&] { ResetConnection(); });
    ASSERT_FALSE(lens.ok());
    EXPECT_EQ(lens.failure(), QueryFailure::kNoReply);
    // Every later query would otherwise wait 30 s for a camera that does not answer.
    EXPECT_EQ(control.GetRecvTimeoutMs(), 10000);
}

TEST_F(ControlQuery, QueriesRefuseWithoutConnection)
{
    control.m_bConnected = 0;
    EXPECT_EQ(control.AdjustZoom().failure(), QueryFailure::kNotConnected);
    EXPECT_EQ(control.GetPTZInfo().failure(), QueryFailure::kNotConnected);
    EXPECT_TRUE(camera.silent());
}

Bytes PtzRecord()
{
    Bytes record(kPtzRecordSize);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(i * 11 + 3);
    return record;
}

TEST_F(ControlQuery, PtzRecordArrivesInManyPieces)
{
    const Bytes record = PtzRecord();
    const auto info = Exchange([&] { return control.GetPTZInfo(); }, 8, [&] {
        for (size_t at = 0; at < record.size(); at += 997) {
            camera.write(Bytes(record.begin() + at, record.begin() + std::min(record.size(), at + 997)));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(request, (Bytes{0, 0, 32, 0, 0, 0, 8, 0}));
    EXPECT_TRUE(std::equal(info.value()->begin(), info.value()->end(), record.begin()));
    ASSERT_TRUE(control.LastPTZInfo());
    EXPECT_EQ(*control.LastPTZInfo(), *info.value());
}

TEST_F(ControlQuery, PtzRecordThatEndsEarlyIsNotUsed)
{
    const Bytes record = PtzRecord();
    const auto info = Exchange([&] { return control.GetPTZInfo(); }, 8, [&] {
        camera.write(Bytes(record.begin(), record.begin() + 16000));
        ::shutdown(camera.connection(), SHUT_WR);
    });
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.failure(), QueryFailure::kIncomplete);
    EXPECT_FALSE(control.LastPTZInfo());
    EXPECT_TRUE(control.HasSocket());   // this query leaves the socket alone
}

TEST_F(ControlQuery, StopWakesAQueryWaitingForItsReply)
{
    auto result = std::async(std::launch::async, [&] { return control.GetPTZInfo(); });
    camera.read(8);
    // The query now waits up to 10 s for its reply; Stop must end the wait, whenever it lands.
    control.Stop();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get().failure(), QueryFailure::kNoReply);
}

// The UI thread never waits for the camera: a query started there is a fault of the program.
void QueryOnAResponsiveThread(CIPCameraControl& control)
{
    std::thread([&] {
        MarkThreadResponsive();
        control.m_bConnected = 0;   // nothing goes out: the rule is broken before the first byte
        (void)control.AdjustZoom();
    }).join();
}

TEST_F(ControlQuery, AQueryOnTheUiThreadBreaksAThreadRule)
{
#ifdef NDEBUG
    testing::internal::CaptureStdout();
    QueryOnAResponsiveThread(control);
    QueryOnAResponsiveThread(control);
    const std::string traces = testing::internal::GetCapturedStdout();
    const std::string line = "thread rule broken: blocking wait on a responsive thread: control query\n";
    EXPECT_NE(traces.find(line), std::string::npos);
    EXPECT_EQ(traces.find(line), traces.rfind(line));   // once, not at every query
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(QueryOnAResponsiveThread(control), "thread rule broken: blocking wait on a responsive thread");
#endif
    // Anywhere else the same query just reports that nothing is connected.
    control.m_bConnected = 0;
    EXPECT_EQ(control.AdjustZoom().failure(), QueryFailure::kNotConnected);
}

}  // namespace
}  // namespace lv
