// The network panel over fake controls, connected to the simulated camera: the address typed
// into the IP field, Connect, the identity and status the connection threads post back, the
// test buttons as the camera's message log records them, and Disconnect. The connection threads
// run on a keeper of the test's, and their reports reach the panel through a queue the test
// drains as the program's UI thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/thread_keeper.h"
#include "app/context.h"
#include "app/current_session.h"
#include "app/ui_thread.h"
#include "camsim_process.h"
#include "case_address.h"
#include "control/camera_control.h"
#include "device/camera_session.h"
#include "e2e_support.h"
#include "fake_surface.h"
#include "message_recorder.h"
#include "panels/network_panel.h"
#include "stream/camera_stream.h"
#include "temp_config.h"
#include "test_context.h"

namespace lv {
namespace {

using namespace std::chrono_literals;
using namespace netctl;
using test::WaitUntil;

// On this test's own network (case_address.h): ctest runs the cases side by side.
const std::string kCameraIp = test::CaseAddress(1);

// One line of the camera's log: a control message it received, or an event.
struct LogLine {
    std::string event;   // empty for a message
    int msgClass = -1;
    int code = -1;
    int param = -1;
    int len = -1;

    bool is(int c, int k) const { return event.empty() && msgClass == c && code == k; }
};

// The whole lines written so far; the camera flushes each line, but a test may read a line it
// is still writing, which is left for the next read.
std::vector<LogLine> ReadLog(const std::string& path)
{
    std::vector<LogLine> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_object())
            continue;
        LogLine line;
        if (j.contains("event")) {
            line.event = j.value("event", "");
        } else {
            line.msgClass = j.value("class", -1);
            line.code = j.value("code", -1);
            line.param = j.value("param", -1);
            line.len = j.value("len", -1);
        }
        lines.push_back(line);
    }
    return lines;
}

size_t CountEvents(const std::vector<LogLine>& log, const std::string& event)
{
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const LogLine& l) { return l.event == event; }));
}

size_t CountMessages(const std::vector<LogLine>& log, int msgClass, int code)
{
    return static_cast<size_t>(
        std::count_if(log.begin(), log.end(), [&](const LogLine& l) { return l.is(msgClass, code); }));
}

// The controls as the panel's form starts them.
test::FakeSurface NetworkForm()
{
    test::FakeSurface view;
    view.declare(kDpcMode, "Dead Pixel Mode", false)
        .declare(kDpcSearch, "Search for the Dead Pixel", false)
        .declare(kDpcDelete, "Delete the dead Pixel", false)
        .declare(kStatus, "Not connect")
        .declare(kCamVersion, "0.0.0.0");
    return view;
}

bool StreamUp()
{
    const auto stream = CurrentStream(TestContext());
    return stream && stream->m_bConnected == 1;
}

bool ControlUp()
{
    const auto control = CurrentControl(TestContext());
    return control && control->m_bConnected == 1;
}

class NetworkPanelEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetContext();
        SetUiDispatcher(&dispatcher);
        dispatcher.adoptCurrentThread();
        panel.OnCreate(view, TestContext());
    }
    void TearDown() override
    {
        DisconnectCurrentCamera(TestContext());
        EXPECT_TRUE(keeper.StopAll());
        dispatcher.drain();
        panel.OnDestroy();
        SetCurrentSession(TestContext(), nullptr);
        SetCameraServices(TestContext(), {});
        SetUiDispatcher(nullptr);
        ResetContext();
    }
    // Connect reaches the camera on its own ports. UDP port 0 keeps the client's fixed 9093
    // free for the other tests that run meanwhile.
    void UseCamera(const test::CamsimProcess& camera)
    {
        SetCameraServices(TestContext(), {&keeper, {}, camera.streamPort(), camera.controlPort(), 0});
    }
    void Press(int id)
    {
        panel.OnCommand(id);
        dispatcher.drain();
    }
    // Runs the UI thread's queue until `condition` holds or `timeoutMs` has passed.
    bool DrainUntil(const std::function<bool()>& condition, int timeoutMs)
    {
        return test::DrainUntil(dispatcher, condition, timeoutMs);
    }
    std::vector<LogLine> Log() const { return ReadLog(log.str()); }

    test::TempConfigDir config;
    test::MessageRecorder messages;
    test::TempPath log{".jsonl"};
    ManualDispatcher dispatcher;
    ThreadKeeper keeper;
    test::FakeSurface view = NetworkForm();
    NetworkPanel panel;
};

TEST_F(NetworkPanelEndToEnd, ConnectShowsTheCameraTheButtonsReachItAndDisconnectEndsBoth)
{
#ifndef LV_CAMSIM_PATH
    GTEST_SKIP() << "the simulated camera is not built";
#else
    // A pan/tilt dome, whose stream port refuses the first two seconds: the control connection
    // must wait for the stream's handshake. Its own log replaces the helper's, which lists
    // messages only.
    test::CamsimProcess camera(LV_CAMSIM_PATH, kCameraIp,
                               {"--identity=8.4.3.1", "--head-version=2.5", "--size=320x240", "--loop-seconds=1",
                                "--gop=5", "--no-audio", "--refuse-stream-for=2", "--reboot-downtime-ms=300",
                                "--log=" + log.str()});
    ASSERT_TRUE(camera.ready(30000)) << "the camera could not start on " << kCameraIp;
    UseCamera(camera);

    view.setText(kIpAddress, kCameraIp);
    const auto pressed = std::chrono::steady_clock::now();
    Press(kConnect);
    EXPECT_EQ(TestContext().g_netPanel.ipText, kCameraIp);
    const std::shared_ptr<CameraSession> session = CurrentSession(TestContext());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->endpoint().ip, kCameraIp);
    ASSERT_TRUE(CurrentStream(TestContext()));
    ASSERT_TRUE(CurrentControl(TestContext()));

    // Whenever the log shows the control connection, the stream had finished its handshake
    // before: the flag is read after the log, and the handshake sets it before the control
    // worker may connect.
    bool controlBeforeStream = false;
    const bool shown = DrainUntil(
        [&] {
            const bool controlLogged = CountEvents(Log(), "connect") > 0;
            if (controlLogged && !StreamUp())
                controlBeforeStream = true;
            const auto control = CurrentControl(TestContext());
            return controlLogged && view.text(kStatus) == "Connected" && view.text(kCamVersion) == "8.4.3.1" &&
                   control && control->YTVersion() == "2.5";
        },
        20000);
    const auto connectedAfter = std::chrono::steady_clock::now() - pressed;
    ASSERT_TRUE(shown) << "status '" << view.text(kStatus) << "', version '" << view.text(kCamVersion) << "'";
    EXPECT_FALSE(controlBeforeStream) << "the control connection came before the stream handshake";
    // The refused stream port held everything back for a while: the check above had time to
    // see a control connection that came too early.
    EXPECT_GE(connectedAfter, 1s);
    EXPECT_EQ(view.text(kCamDesc), "DM365 release version.MT9M034.High speed dome");

    // The head queries are the first messages on the control connection.
    std::vector<LogLine> lines = Log();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].event, "connect");
    EXPECT_TRUE(lines[1].is(0, 32));
    EXPECT_TRUE(lines[2].is(0, 101));

    // Reboot: the camera drops both connections and is back 300 ms later; the client connects
    // again by itself, stream first, and runs the after-connect queries again.
    Press(kReboot);
    ASSERT_TRUE(DrainUntil([&] { return CountMessages(Log(), 1, 42) == 1 && CountEvents(Log(), "reboot") == 1; }, 5000));
    EXPECT_TRUE(DrainUntil(
        [&] {
            const auto l = Log();
            return CountEvents(l, "connect") == 2 && CountMessages(l, 0, 101) == 2 && StreamUp() && ControlUp();
        },
        15000))
        << "no new connection after the reboot";
    EXPECT_EQ(view.text(kStatus), "Connected");
    EXPECT_EQ(view.text(kCamVersion), "8.4.3.1");

    // The test buttons, each one message of its own, header only.
    struct Button {
        int id;
        int code;
        int param;
    };
    const Button buttons[] = {
        {kAutoWhiteBalance, 108, 1},
        {kLightLeakage, 60, 0},
        {kImageInversion, 40, 0},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.id);
        const size_t before = Log().size();
        Press(b.id);
        LogLine sent;
        EXPECT_TRUE(DrainUntil(
            [&] {
                const auto l = Log();
                const auto it = std::find_if(l.begin() + static_cast<ptrdiff_t>(std::min(before, l.size())), l.end(),
                                             [&](const LogLine& line) { return line.is(1, b.code); });
                if (it == l.end())
                    return false;
                sent = *it;
                return true;
            },
            5000));
        EXPECT_EQ(sent.param, b.param);
        EXPECT_EQ(sent.len, 8);
        EXPECT_EQ(CountMessages(Log(), 1, b.code), 1u);
    }
    EXPECT_TRUE(messages.messages().empty()) << messages.texts().front();

    // Disconnect: both threads end and let go of their connections.
    Press(kDisconnect);
    EXPECT_EQ(view.text(kStatus), "Disconnected");
    EXPECT_EQ(view.text(kCamVersion), "0.0.0.0");
    EXPECT_EQ(view.text(kCamDesc), "");
    EXPECT_TRUE(session->StopRequested());
    ASSERT_TRUE(WaitUntil([&] { return !session->stream() && !session->control(); }, 10000))
        << "the connection threads did not end";
    EXPECT_TRUE(WaitUntil([&] { return keeper.Reap() == 0; }, 10000));
    EXPECT_TRUE(session->Ended());
    // Nothing the threads posted on their way out changes what Disconnect showed, and their
    // report of the end lets go of the session.
    dispatcher.drain();
    EXPECT_EQ(view.text(kStatus), "Disconnected");
    EXPECT_EQ(view.text(kCamVersion), "0.0.0.0");
    EXPECT_EQ(TestContext().g_connectState, kDisconnected);
    EXPECT_EQ(CurrentSession(TestContext()), nullptr);
    // The camera sees its control client go.
    EXPECT_TRUE(WaitUntil([&] { return CountEvents(Log(), "disconnect") >= 2; }, 3000));
#endif
}

}  // namespace
}  // namespace lv
