// The control connection's queries over a loopback socket: head version, lens correction and
// the PTZ information record, with what they show and when they give up.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "app/context.h"
#include "app/ui_thread.h"
#include "control/camera_control.h"
#include "fake_surface.h"
#include "loopback_peer.h"
#include "message_recorder.h"
#include "scripted_source.h"

namespace lv {
namespace {

using test::Bytes;
using test::Concat;
using test::Le32;
using Message = std::pair<std::string, std::string>;

class ControlQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetContext();
        SetUiDispatcher(&dispatcher);
        dispatcher.adoptCurrentThread();
        g_ptzPanel.view = &ptzPanel;
        ASSERT_EQ(control.OpenSocket(), 0);
        ASSERT_TRUE(camera.accept());
    }
    void TearDown() override
    {
        dispatcher.drain();
        g_ptzPanel.view = nullptr;
        SetUiDispatcher(nullptr);
    }

    // Runs the query on a worker, as the panels do, and answers it from the camera's side.
    template <class Query, class Answer>
    int Exchange(Query query, size_t requestSize, Answer answer)
    {
        auto result = std::async(std::launch::async, query);
        request = camera.read(requestSize);
        answer();
        const int rc = result.get();
        dispatcher.drain();
        return rc;
    }

    // Ends the connection with a reset, so that the client's receive fails. The camera's
    // descriptor number is taken over by a fresh socket, which closes the connection with no
    // linger and leaves the peer object a number of its own to close.
    void ResetConnection()
    {
        linger hard{1, 0};
        ::setsockopt(camera.connection(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        const int spare = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::dup2(spare, camera.connection());
        ::close(spare);
    }

    ManualDispatcher dispatcher;
    test::FakeSurface ptzPanel;
    test::MessageRecorder messages;
    test::LoopbackPeer camera;
    CIPCameraControl control{"127.0.0.1", camera.port()};
    std::vector<uint8_t> request;
};

TEST_F(ControlQuery, HeadVersionIsShownAsMajorDotMinor)
{
    const std::pair<Bytes, std::string> cases[] = {
        {{0, 0, 101, 0, 0, 0, 12, 0, 2, 5, 0, 0}, "2.5"},
        {{0, 0, 101, 0, 0, 0, 12, 0, 0xFF, 0xFE, 9, 9}, "-1.-2"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 10}, "10.0"},   // short reply: what is missing reads as 0
    };
    for (const auto& [reply, text] : cases) {
        SCOPED_TRACE(text);
        const int rc = Exchange([&] { return control.GetYTVersion(); }, 8, [&] { camera.write(reply); });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(request, (Bytes{0, 0, 101, 0, 0, 0, 8, 0}));
        EXPECT_EQ(control.YTVersion(), text);
        EXPECT_EQ(ptzPanel.text(1257), text);
    }
}

TEST_F(ControlQuery, HeadVersionFailureEndsTheSocket)
{
    const int rc = Exchange([&] { return control.GetYTVersion(); }, 8, [&] { ResetConnection(); });
    EXPECT_EQ(rc, -1);
    EXPECT_FALSE(control.HasSocket());
    EXPECT_EQ(control.m_bConnected, 1);   // left as it was
    EXPECT_EQ(ptzPanel.text(1257), "");
    EXPECT_EQ(control.GetYTVersion(), -1);   // no socket any more
    EXPECT_EQ(control.Reboot(), -1);
}

TEST_F(ControlQuery, LensCorrectionShowsValueAndVerdict)
{
    struct Case {
        int32_t value;
        int32_t state;
        Message message;
    };
    const Case cases[] = {
        {1234, 1, {"Gasket thinner", "Warning"}},
        {-50, -1, {"Gasket thicker", "Warning"}},
        {0, 0, {"Corrected to normal", "Warning"}},
        {77, 7, {"Receive error, to confirm the control is connected or not!", "Error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        messages.clear();
        ptzPanel.setText(1237, "");
        const int rc = Exchange([&] { return control.AdjustZoom(); }, 8, [&] {
            camera.write(Concat({Le32(static_cast<uint32_t>(c.value)), Le32(static_cast<uint32_t>(c.state))}));
        });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(request, (Bytes{0, 0, 100, 0, 0, 0, 8, 0}));
        EXPECT_EQ(ptzPanel.text(1237), std::to_string(c.value));
        EXPECT_EQ(messages.messages(), std::vector<Message>{c.message});
        EXPECT_EQ(control.GetRecvTimeoutMs(), 10000);
    }
}

TEST_F(ControlQuery, LensCorrectionReplyInPiecesIsAssembled)
{
    const int rc = Exchange([&] { return control.AdjustZoom(); }, 8, [&] {
        camera.write({0xD2, 0x04});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        camera.write({0, 0, 1, 0, 0, 0});
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ptzPanel.text(1237), "1234");
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Gasket thinner"});
}

TEST_F(ControlQuery, LensCorrectionShortReplyShowsNothing)
{
    const int rc = Exchange([&] { return control.AdjustZoom(); }, 8, [&] {
        camera.write({1, 2, 3});
        ::shutdown(camera.connection(), SHUT_WR);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ptzPanel.text(1237), "");
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ControlQuery, LensCorrectionReceiveFailure)
{
    const int rc = Exchange([&] { return control.AdjustZoom(); }, 8, [&] { ResetConnection(); });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(messages.messages(), (std::vector<Message>{{"recv adjust zoom failed", ""}}));
    EXPECT_EQ(control.GetRecvTimeoutMs(), 30000);   // not set back on this path
}

TEST_F(ControlQuery, QueriesRefuseWithoutConnection)
{
    control.m_bConnected = 0;
    EXPECT_EQ(control.AdjustZoom(), -1);
    EXPECT_EQ(control.GetPTZInfo(), -1);
    dispatcher.drain();
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"The camera has not been connected!",
                                                          "The camera has not been connected!"}));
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
    const int rc = Exchange([&] { return control.GetPTZInfo(); }, 8, [&] {
        for (size_t at = 0; at < record.size(); at += 997) {
            camera.write(Bytes(record.begin() + at, record.begin() + std::min(record.size(), at + 997)));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(request, (Bytes{0, 0, 32, 0, 0, 0, 8, 0}));
    std::array<uint8_t, kPtzRecordSize> copy{};
    ASSERT_TRUE(control.CopyPTZData(copy));
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), record.begin()));
}

TEST_F(ControlQuery, PtzRecordThatEndsEarlyIsNotUsed)
{
    const Bytes record = PtzRecord();
    const int rc = Exchange([&] { return control.GetPTZInfo(); }, 8, [&] {
        camera.write(Bytes(record.begin(), record.begin() + 16000));
        ::shutdown(camera.connection(), SHUT_WR);
    });
    EXPECT_EQ(rc, -1);
    std::array<uint8_t, kPtzRecordSize> copy{};
    EXPECT_FALSE(control.CopyPTZData(copy));
    EXPECT_TRUE(control.HasSocket());   // this query leaves the socket alone
}

TEST_F(ControlQuery, StopWakesAQueryWaitingForItsReply)
{
    auto result = std::async(std::launch::async, [&] { return control.GetPTZInfo(); });
    camera.read(8);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    control.Stop();
    EXPECT_EQ(result.get(), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace lv
