// How a camera session's events appear on the panels: the identity labels, "Connected", the
// head version, the progress bars and messages for the current session; nothing for any other
// session or one that Disconnect is ending; and the end of the current session lets it go.
#include "panels/session_view.h"

#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/dispatcher.h"
#include "app/ui_thread.h"
#include "fake_surface.h"
#include "panel_test_support.h"
#include "panels/network_panel.h"
#include "panels/ptz_panel.h"
#include "stream/camera_identity.h"
#include "test_context.h"

namespace lv {
namespace {

using test::FakeSurface;
using Messages = std::vector<std::pair<std::string, std::string>>;

constexpr char kDomeDescription[] = "DM365 release version.MT9M034.High speed dome";

IdentityEvent DomeIdentity(uint16_t width, uint16_t height)
{
    return IdentityEvent{DescribeCamera({8, 4, 3, 1}), width, height, true};
}

// What the events can change, read back after each one.
struct Shown {
    std::string version;      // network panel 1172
    std::string description;  // 1224
    std::string status;       // 1165
    int upgradeProgress = 0;  // 1253
    std::string headVersion;  // PTZ panel 1257
    int headProgress = 0;     // 1255
    int connectState = 0;
    int resolutionIndex = 0;
    Messages messages;

    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    out << "{'" << s.version << "', '" << s.description << "', '" << s.status << "', " << s.upgradeProgress << ", '"
        << s.headVersion << "', " << s.headProgress << ", state " << s.connectState << ", resolution "
        << s.resolutionIndex << ", " << s.messages.size() << " messages}";
    return out;
}

// What Reset leaves on the panels.
Shown Before()
{
    return {"0.0.0.0", "", "Connecting", 55, "0.0", 33, kConnecting, 2, {}};
}

class SessionViewTest : public test::PanelTest {
protected:
    void SetUp() override
    {
        test::PanelTest::SetUp();
        dispatcher.adoptCurrentThread();
        SetUiDispatcher(&dispatcher);
        Reset();
    }
    void TearDown() override
    {
        dispatcher.drain();
        TestContext().g_netPanel.view = nullptr;
        TestContext().g_ptzPanel.view = nullptr;
        SetUiDispatcher(nullptr);
        test::PanelTest::TearDown();
    }

    // The panels as a connection leaves them before the events: form texts and half-way bars
    // (what Before() tells).
    void Reset()
    {
        net = FakeSurface();
        net.declare(netctl::kCamVersion, "0.0.0.0").declare(netctl::kCamDesc, "").declare(netctl::kStatus, "Connecting");
        net.setProgress(netctl::kUpgradeProgress, 55);
        ptz = FakeSurface();
        ptz.declare(ptzctl::kHeadVersion, "0.0");
        ptz.setProgress(ptzctl::kHeadUpgradeProgress, 33);
        TestContext().g_netPanel.view = &net;
        TestContext().g_ptzPanel.view = &ptz;
        TestContext().g_connectState = kConnecting;
        TestContext().g_resolutionIndex = 2;
        messages.clear();
    }
    Shown Now() const
    {
        return {net.text(netctl::kCamVersion),
                net.text(netctl::kCamDesc),
                net.text(netctl::kStatus),
                net.progress(netctl::kUpgradeProgress),
                ptz.text(ptzctl::kHeadVersion),
                ptz.progress(ptzctl::kHeadUpgradeProgress),
                TestContext().g_connectState,
                TestContext().g_resolutionIndex,
                messages.messages()};
    }
    static std::shared_ptr<CameraSession> MakeSession()
    {
        // Never started: the test reports its events itself.
        return CameraSession::Create({"127.0.0.1", 9, 9, 0}, nullptr);
    }

    ManualDispatcher dispatcher;
    FakeSurface net;
    FakeSurface ptz;
};

struct EventCase {
    const char* name;
    SessionEventData what;
    Shown expected;
};

// Each event of the current session, and what it leaves on the panels.
std::vector<EventCase> CurrentSessionCases()
{
    const Shown before = Before();
    std::vector<EventCase> cases;
    const auto add = [&](const char* name, SessionEventData what, auto change) {
        Shown expected = before;
        change(expected);
        cases.push_back({name, std::move(what), std::move(expected)});
    };
    const auto identity = [](int resolution) {
        return [resolution](Shown& s) {
            s.version = "8.4.3.1";
            s.description = kDomeDescription;
            s.resolutionIndex = resolution;
        };
    };
    add("identity 1920 wide", DomeIdentity(1920, 1080), identity(0));
    add("identity 1280 wide", DomeIdentity(1280, 720), identity(1));
    add("identity 960 wide", DomeIdentity(960, 720), identity(2));
    // A width the image panel has no index for leaves the index as it was.
    add("identity 320 wide", DomeIdentity(320, 240), identity(2));
    add("control up", StatusEvent{SessionStatus::kControlUp, {}, false}, [](Shown& s) {
        s.status = "Connected";
        s.upgradeProgress = 0;
        s.connectState = kConnected;
    });
    add("stream up", StatusEvent{SessionStatus::kStreamUp, {}, false}, [](Shown&) {});
    add("stream down", StatusEvent{SessionStatus::kStreamDown, "stream port 9001 refused", true}, [](Shown&) {});
    add("head version", HeadVersionEvent{"2.5"}, [](Shown& s) { s.headVersion = "2.5"; });
    add("snapshot", SnapshotEvent{320, 240}, [](Shown&) {});
    add("firmware progress", ProgressEvent{ProgressChannel::kFirmware, 40},
        [](Shown& s) { s.upgradeProgress = 40; });
    add("head firmware progress", ProgressEvent{ProgressChannel::kHeadFirmware, 70},
        [](Shown& s) { s.headProgress = 70; });
    // The session tells how a head upgrade ended; the window says it in the operator's words.
    using End = HeadUpgradeEvent::End;
    add("head upgrade completed", HeadUpgradeEvent{End::kCompleted, 100},
        [](Shown& s) { s.messages = {{"Updating completed!", ""}}; });
    add("head upgrade cut short", HeadUpgradeEvent{End::kTransferCutShort, 41, UpgradeFailure::kCameraClosed},
        [](Shown& s) { s.messages = {{"Updating failed at 41 %: the camera closed the connection", ""}}; });
    add("head upgrade watch cut short", HeadUpgradeEvent{End::kWatchCutShort, 97}, [](Shown& s) {
        s.messages = {{"Updating failed at 97 %: the connection ended before the head reported 100 %", ""}};
    });
    return cases;
}

TEST_F(SessionViewTest, EventsOfTheCurrentSessionReachThePanels)
{
    const auto session = MakeSession();
    SetCurrentSession(TestContext(), session);
    for (const EventCase& c : CurrentSessionCases()) {
        SCOPED_TRACE(c.name);
        Reset();
        ApplySessionEvent(TestContext(), {session->id(), c.what});
        EXPECT_EQ(Now(), c.expected);
        EXPECT_EQ(CurrentSession(TestContext()), session);
    }
}

TEST_F(SessionViewTest, ReportsOfAnyOtherSessionAreDropped)
{
    const auto current = MakeSession();
    const auto other = MakeSession();
    const auto stopped = MakeSession();
    stopped->Stop();
    const struct {
        const char* name;
        std::shared_ptr<CameraSession> current;
        std::shared_ptr<CameraSession> sender;
    } senders[] = {
        {"not the current session", current, other},
        {"no current session", nullptr, other},
        {"the current session after Disconnect", stopped, stopped},
    };
    for (const auto& s : senders) {
        SCOPED_TRACE(s.name);
        for (const EventCase& c : CurrentSessionCases()) {
            SCOPED_TRACE(c.name);
            SetCurrentSession(TestContext(), s.current);
            Reset();
            ApplySessionEvent(TestContext(), {s.sender->id(), c.what});
            EXPECT_EQ(Now(), Before());
            EXPECT_EQ(CurrentSession(TestContext()), s.current);
        }
    }
}

TEST_F(SessionViewTest, TheEndOfTheCurrentSessionLetsItGo)
{
    const StatusEvent ended{SessionStatus::kEnded, {}, false};
    const auto current = MakeSession();
    const auto other = MakeSession();

    // Another session's end leaves the current one.
    SetCurrentSession(TestContext(), current);
    ApplySessionEvent(TestContext(), {other->id(), ended});
    EXPECT_EQ(CurrentSession(TestContext()), current);

    // The current session's end, after Disconnect as always, lets it go and shows nothing.
    current->Stop();
    ApplySessionEvent(TestContext(), {current->id(), ended});
    EXPECT_EQ(CurrentSession(TestContext()), nullptr);
    EXPECT_EQ(Now(), Before());
}

TEST_F(SessionViewTest, TheObserverPostsEachEventToTheUiThread)
{
    const auto session = MakeSession();
    SetCurrentSession(TestContext(), session);
    PanelSessionObserver observer(TestContext());
    // Reported on a thread of the session's: nothing changes until the UI thread runs its queue.
    std::thread worker([&] {
        observer.OnSessionEvent({session->id(), DomeIdentity(1280, 720)});
        observer.OnSessionEvent({session->id(), StatusEvent{SessionStatus::kControlUp, {}, false}});
    });
    worker.join();
    EXPECT_EQ(Now(), Before());
    EXPECT_EQ(dispatcher.drain(), 2);
    Shown expected = Before();
    expected.version = "8.4.3.1";
    expected.description = kDomeDescription;
    expected.resolutionIndex = 1;
    expected.status = "Connected";
    expected.upgradeProgress = 0;
    expected.connectState = kConnected;
    EXPECT_EQ(Now(), expected);
}

}  // namespace
}  // namespace lv
