// The PTZ panel over fake controls, connected to a simulated dome camera through the program's
// current camera session: the presets the camera keeps, adding and deleting one, the automatic
// cruise, the lens correction, and a tab switch that reads the record again and shows the head
// version. The queries run on a job runner; their results, like the session's reports, reach
// the panel through a queue the test drains as the program's UI thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/job_runner.h"
#include "base/thread_keeper.h"
#include "app/context.h"
#include "app/current_session.h"
#include "app/ui_thread.h"
#include "camsim_process.h"
#include "case_address.h"
#include "control/camera_control.h"
#include "e2e_support.h"
#include "fake_surface.h"
#include "message_recorder.h"
#include "panels/ptz_panel.h"
#include "reply_headers.h"
#include "temp_config.h"
#include "test_context.h"

namespace lv {
namespace {

using namespace ptzctl;
using test::WaitUntil;
using Json = nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;

// On this test's own network (case_address.h): ctest runs the cases side by side.
const std::string kCameraIp = test::CaseAddress(1);

// The camera's log lines, parsed; a line still being written is left for the next read.
std::vector<Json> ReadLog(const std::string& path)
{
    std::vector<Json> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        Json j = Json::parse(text, nullptr, false);
        if (!j.is_discarded() && j.is_object())
            lines.push_back(std::move(j));
    }
    return lines;
}

size_t CountMessages(const std::vector<Json>& log, int msgClass, int code)
{
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const Json& l) {
        return !l.contains("event") && l.value("class", -1) == msgClass && l.value("code", -1) == code;
    }));
}

// The camera's "preset" and "cruise" events, without their times.
std::vector<Json> HeadEvents(const std::vector<Json>& log)
{
    std::vector<Json> events;
    for (Json line : log) {
        const std::string event = line.value("event", "");
        if (event != "preset" && event != "cruise")
            continue;
        line.erase("t");
        events.push_back(line);
    }
    return events;
}

test::FakeSurface PtzForm()
{
    test::FakeSurface view;
    view.declare(kHeadVersion, "0.0", false).declare(kPresetList, "", false).declare(kAddPreset, "", false);
    return view;
}

// Once per kind of reply header the camera sends.
class PtzPanelEndToEnd : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        ResetContext();
        SetUiDispatcher(&dispatcher);
        dispatcher.adoptCurrentThread();
        TestContext().g_jobRunner = &jobs;
    }
    void TearDown() override
    {
        panel.OnDestroy();
        DisconnectCurrentCamera(TestContext());
        keeper.RequestStopAll();
        jobs.stop();
        EXPECT_TRUE(keeper.StopAll());
        dispatcher.drain();
        SetCurrentSession(TestContext(), nullptr);
        SetCameraServices(TestContext(), {});
        TestContext().g_jobRunner = nullptr;
        SetUiDispatcher(nullptr);
        ResetContext();
    }
    // Runs the UI thread's queue until `condition` holds, no job is left, or `timeoutMs` passed.
    bool DrainUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        return WaitUntil(
            [&] {
                dispatcher.drain();
                return !jobs.busy() && condition();
            },
            timeoutMs);
    }
    void Press(int id) { panel.OnCommand(id); }
    void ShowGroup(int group)
    {
        view.setCurrentIndex(kCruiseGroup, group);
        Press(kCruiseGroup);
    }
    Rows ListRows() { return view.at(kPresetList).rows; }
    std::vector<Json> Log() const { return ReadLog(log.str()); }

    test::TempConfigDir config;
    test::MessageRecorder messages;
    test::TempPath log{".jsonl"};
    ManualDispatcher dispatcher;
    ThreadKeeper keeper;
    JobRunner jobs{dispatcher};
    test::FakeSurface view = PtzForm();
    PtzPanel panel;
};

TEST_P(PtzPanelEndToEnd, PresetsCruiseLensAndATabSwitchOnADome)
{
#ifndef LV_CAMSIM_PATH
    GTEST_SKIP() << "the simulated camera is not built";
#else
    // Group 2 holds presets 1, 5 and 2 (indexes 0, 4, 1) with 5, 10 and 5 seconds.
    test::CamsimProcess camera(LV_CAMSIM_PATH, kCameraIp,
                               {"--identity=8.4.3.1", "--head-version=2.5", "--size=320x240", "--loop-seconds=1",
                                "--no-audio", "--presets=2:1:door:5,2:5:yard:10,2:2:gate:5", "--lens=1234,1",
                                "--log=" + log.str(), test::ReplyHeaderOption(GetParam())});
    ASSERT_TRUE(camera.ready(30000)) << "the camera could not start on " << kCameraIp;
    SetCameraServices(TestContext(), {&keeper, {}, camera.streamPort(), camera.controlPort(), 0});
    ASSERT_TRUE(ConnectCurrentCamera(TestContext(), kCameraIp));
    ASSERT_TRUE(DrainUntil([] {
        const auto control = CurrentControl(TestContext());
        return control && control->m_bConnected && control->YTVersion() == "2.5";
    }, 20000));
    const size_t readsAtConnect = CountMessages(Log(), 0, 32);

    // Creation enables the head's controls, reads the record and shows the head version.
    panel.OnCreate(view, TestContext());
    EXPECT_TRUE(view.isEnabled(kAddPreset));
    EXPECT_EQ(view.text(kHeadVersion), "2.5");
    ASSERT_TRUE(DrainUntil([&] { return CountMessages(Log(), 0, 32) == readsAtConnect + 1; }));
    EXPECT_EQ(ListRows(), Rows{});
    ShowGroup(1);
    EXPECT_EQ(ListRows(), (Rows{{"1", "1", "door", "5"}, {"2", "5", "yard", "10"}, {"3", "2", "gate", "5"}}));

    // Add ID 7 "gate" with 15 s to group 1: the list then shows what the camera holds.
    ShowGroup(0);
    view.setText(kPresetId, "7");
    view.setText(kPresetName, "gate");
    view.setText(kCruiseInterval, "15");
    Press(kAddPreset);
    ASSERT_TRUE(DrainUntil([&] { return CountMessages(Log(), 0, 32) == readsAtConnect + 2; }));
    EXPECT_EQ(ListRows(), (Rows{{"1", "7", "gate", "15"}}));

    // Delete it again.
    view.at(kPresetList).selectionMark = 0;
    Press(kDeletePreset);
    ASSERT_TRUE(DrainUntil([&] { return CountMessages(Log(), 0, 32) == readsAtConnect + 3; }));
    EXPECT_EQ(ListRows(), Rows{});

    // Automatic cruise of group 3, on and off.
    view.setCurrentIndex(kCruiseGroup, 2);
    view.setChecked(kAutoCruise, true);
    Press(kAutoCruise);
    view.setChecked(kAutoCruise, false);
    Press(kAutoCruise);
    const std::vector<Json> expected = {
        Json::parse(R"({"event":"preset","action":"add","ok":true,"group":0,"preset":6,"interval":15,"name":"gate"})"),
        Json::parse(R"({"event":"preset","action":"delete","ok":true,"group":0,"preset":6})"),
        Json::parse(R"({"event":"cruise","on":true,"group":2})"),
        Json::parse(R"({"event":"cruise","on":false,"group":2})"),
    };
    EXPECT_TRUE(DrainUntil([&] { return HeadEvents(Log()).size() == expected.size(); }));
    EXPECT_EQ(HeadEvents(Log()), expected);

    // The lens correction: the camera's value, then its verdict.
    Press(kLensCorrection);
    ASSERT_TRUE(DrainUntil([&] { return !messages.messages().empty(); }));
    EXPECT_EQ(view.text(kLensValue), "1234");
    EXPECT_EQ(messages.messages(), (std::vector<std::pair<std::string, std::string>>{{"Gasket thinner", "Warning"}}));

    // A tab switch and back: the record is read again and the head version shown again.
    panel.OnDestroy();
    view = PtzForm();
    panel.OnCreate(view, TestContext());
    EXPECT_EQ(view.text(kHeadVersion), "2.5");
    ASSERT_TRUE(DrainUntil([&] { return CountMessages(Log(), 0, 32) == readsAtConnect + 4; }));
    ShowGroup(1);
    EXPECT_EQ(ListRows().size(), 3u);
    EXPECT_EQ(messages.messages().size(), 1u);
#endif
}

INSTANTIATE_TEST_SUITE_P(Headers, PtzPanelEndToEnd, test::AllReplyHeaders(), test::ReplyHeaderName);

}  // namespace
}  // namespace lv
