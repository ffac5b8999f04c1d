// A search waiting for the camera's answer while the camera's stream drops and comes back. The
// control socket the search reads stays through the stream's new handshake and the answer
// arrives on it; a search that gets no answer hands the control connection back to the usual
// rule, which opens it again and reads the camera's state anew. Real connection threads against
// a scripted camera; these also run under ThreadSanitizer.
#include "ops/dpc_search_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "device/camera_session.h"
#include "fake_camera.h"
#include "loopback_peer.h"
#include "session_recorder.h"

namespace lv {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::FakeCamera;
using test::RecordingObserver;
using test::WaitUntil;

constexpr int kLongWaitMs = 20000;

// The control port of a camera in its dead-pixel procedure: it answers the state query at once,
// and a search only when the test says, with its answer or by closing the connection.
class SearchControlPort {
public:
    explicit SearchControlPort(int32_t stateMode) : m_stateMode(stateMode), m_thread([this] { Serve(); }) {}
    ~SearchControlPort()
    {
        m_stop = true;
        m_thread.join();
        for (int fd : m_connections)
            ::close(fd);
    }
    uint16_t port() const { return m_peer.port(); }
    int accepts() const { return m_accepts; }
    int stateQueries() const { return m_stateQueries; }
    bool searchAsked() const { return m_searchAsked; }
    void answerSearch(int32_t mode)
    {
        m_answer = mode;
        m_action = Action::kAnswer;
    }
    void closeSearch() { m_action = Action::kClose; }

private:
    enum class Action { kNone, kAnswer, kClose };

    void Send(int fd, const Bytes& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    void Serve()
    {
        int current = -1;
        Bytes received;
        while (!m_stop) {
            if (m_peer.accept(5)) {
                current = m_peer.takeConnection();
                m_connections.push_back(current);
                received.clear();
                ++m_accepts;
            }
            if (current < 0)
                continue;
            pollfd pfd{current, POLLIN, 0};
            if (::poll(&pfd, 1, 5) == 1) {
                uint8_t bytes[256];
                const long n = ::recv(current, bytes, sizeof bytes, 0);
                if (n <= 0) {
                    current = -1;   // the client closed it
                    continue;
                }
                received.insert(received.end(), bytes, bytes + n);
            }
            while (received.size() >= kControlHeaderSize) {
                const ControlHeader h = *DecodeControlHeader(received);
                received.erase(received.begin(), received.begin() + kControlHeaderSize);
                if (h.msgClass == kClassCamera && h.cmd == 74) {
                    Send(current, test::DpcReplyBytes(74, m_stateMode));
                    ++m_stateQueries;
                } else if (h.msgClass == kClassCamera && h.cmd == 50) {
                    m_searchAsked = true;
                }
            }
            if (m_searchAsked && m_action == Action::kAnswer) {
                Send(current, test::DpcReplyBytes(50, m_answer));
                m_action = Action::kNone;
            } else if (m_searchAsked && m_action == Action::kClose) {
                ::shutdown(current, SHUT_RDWR);
                current = -1;
                m_action = Action::kNone;
            }
        }
    }

    const int32_t m_stateMode;
    test::LoopbackPeer m_peer;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepts{0};
    std::atomic<int> m_stateQueries{0};
    std::atomic<bool> m_searchAsked{false};
    std::atomic<Action> m_action{Action::kNone};
    std::atomic<int32_t> m_answer{0};
    std::vector<int> m_connections;   // the serving thread's, closed when it has ended
    std::thread m_thread;
};

class SearchAcrossAStreamReconnect : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first stream connection drops when the test says; the next one stays.
        camera.setStreamScript([this](FakeCamera::StreamClient& c) {
            c.send(test::HelloBytes({8, 4, 21, 1}, 320, 240, 0x0108));
            if (++streams == 1) {
                while (!dropStream && c.sleepMs(10)) {
                }
                return;
            }
            c.holdOpen();
        });
        session = CameraSession::Create({camera.ip(), camera.streamPort(), control.port(), 0}, observer);
        ASSERT_TRUE(session->Start(threads));
        ASSERT_TRUE(WaitUntil([this] { return session->LastDpcState().number == 1; }, kLongWaitMs));
        ASSERT_EQ(session->LastDpcState().outcome.info.curDpcMode, -1);
        // As the search of a camera in software mode does: the stream may fall silent meanwhile.
        session->SetDpcActive(true);
    }
    void TearDown() override
    {
        session->Stop();
        EXPECT_TRUE(threads.StopAll());
    }

    // Starts the search and, once the camera has it, makes the stream drop and come back.
    std::future<DpcReading> SearchWhileTheStreamReconnects()
    {
        auto reading = std::async(std::launch::async, [this] {
            return WaitForSearchAnswer(*session, DpcSearchPath::kReported, stop.get_token());
        });
        EXPECT_TRUE(WaitUntil([this] { return control.searchAsked(); }, kLongWaitMs));
        dropStream = true;
        EXPECT_TRUE(observer->waitFor(
            [](const auto& events) {
                return RecordingObserver::CountStatus(events, SessionStatus::kStreamDown) >= 1 &&
                       RecordingObserver::CountStatus(events, SessionStatus::kStreamUp) >= 2;
            },
            kLongWaitMs));
        // The control worker connects at its first pass after a handshake; give it several. A
        // slow machine can only hide a fault here, never invent one.
        std::this_thread::sleep_for(400ms);
        return reading;
    }

    SearchControlPort control{-1};
    // The control port listens on 127.0.0.1, so the camera's address is that one.
    FakeCamera camera{"127.0.0.1"};
    std::atomic<int> streams{0};
    std::atomic<bool> dropStream{false};
    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
    ThreadKeeper threads;
    std::shared_ptr<CameraSession> session;
    std::stop_source stop;
};

TEST_F(SearchAcrossAStreamReconnect, TheAnswerArrivesOnTheSocketTheSearchReads)
{
    auto reading = SearchWhileTheStreamReconnects();
    EXPECT_EQ(control.accepts(), 1) << "the new handshake opened another control connection";
    control.answerSearch(8);
    ASSERT_EQ(reading.wait_for(std::chrono::milliseconds(kLongWaitMs)), std::future_status::ready);
    const DpcReading r = reading.get();
    EXPECT_TRUE(r.answered());
    EXPECT_EQ(r.info.curDpcMode, 8);

    // The answer showed the camera did not restart: the connection stays, and works.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(control.accepts(), 1);
    EXPECT_EQ(control.stateQueries(), 1);
    const auto connection = session->control();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->m_bConnected, 1);
    EXPECT_EQ(connection->ControlCam(60), SendStatus::kSent);
}

TEST_F(SearchAcrossAStreamReconnect, WithoutAnAnswerTheControlConnectionOpensAgain)
{
    auto reading = SearchWhileTheStreamReconnects();
    EXPECT_EQ(control.accepts(), 1);
    control.closeSearch();
    ASSERT_EQ(reading.wait_for(std::chrono::milliseconds(kLongWaitMs)), std::future_status::ready);
    EXPECT_FALSE(reading.get().answered());
    // As the drop would have done: a new connection, and the camera's state read again.
    EXPECT_TRUE(WaitUntil([this] { return control.accepts() == 2 && session->LastDpcState().number == 2; },
                          kLongWaitMs));
    EXPECT_EQ(control.stateQueries(), 2);
}

TEST_F(SearchAcrossAStreamReconnect, AStopRequestEndsTheWait)
{
    auto reading = std::async(std::launch::async, [this] {
        return WaitForSearchAnswer(*session, DpcSearchPath::kReported, stop.get_token());
    });
    ASSERT_TRUE(WaitUntil([this] { return control.searchAsked(); }, kLongWaitMs));
    stop.request_stop();
    const bool ended = reading.wait_for(std::chrono::milliseconds(kLongWaitMs)) == std::future_status::ready;
    if (!ended)
        session->Stop();   // the check fails, but the test does not wait the search's five minutes
    ASSERT_TRUE(ended);
    EXPECT_EQ(reading.get().failure, QueryFailure::kNoReply);
}

}  // namespace
}  // namespace lv
