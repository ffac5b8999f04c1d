#pragma once
// Shared set-up of the PTZ panel tests: the form's controls, a job runner whose results the test
// delivers as the UI thread, PTZ information records to answer with, and the bytes of the head's
// commands.
#include <cstdint>
#include <string>
#include <vector>

#include "base/dispatcher.h"
#include "base/job_runner.h"
#include "app/ui_thread.h"
#include "control/replies.h"
#include "fake_surface.h"
#include "panel_test_support.h"
#include "panels/ptz_panel.h"
#include "test_context.h"

namespace lv::test {

// The controls the form starts disabled.
inline const std::vector<int> kPtzOffAtCreation = {
    ptzctl::kExposureOn, ptzctl::kExposureOff, ptzctl::kIrLedOn, ptzctl::kIrLedOff, ptzctl::kApertureOn,
    ptzctl::kApertureOff, ptzctl::kUp, ptzctl::kDown, ptzctl::kLeft, ptzctl::kRight, ptzctl::kZoomPlus,
    ptzctl::kZoomMinus, ptzctl::kFocusPlus, ptzctl::kFocusMinus, ptzctl::kAutoFocus, ptzctl::kManualFocus,
    ptzctl::kSetupPresetPosition, ptzctl::kHeadVersionLabel, ptzctl::kHeadVersion, ptzctl::kChooseHeadFile,
    ptzctl::kUpdateHead, ptzctl::kPresetList, ptzctl::kCruiseGroupLabel, ptzctl::kCruiseGroup,
    ptzctl::kPresetIdLabel, ptzctl::kPresetId, ptzctl::kPresetNameLabel, ptzctl::kPresetName,
    ptzctl::kCruiseIntervalLabel, ptzctl::kCruiseInterval, ptzctl::kSecondsLabel, ptzctl::kAddPreset,
    ptzctl::kDeletePreset, ptzctl::kAutoCruise};

inline FakeSurface PtzForm()
{
    FakeSurface view;
    for (int id : kPtzOffAtCreation)
        view.declare(id, "", false);
    view.declare(ptzctl::kHeadVersion, "0.0", false);
    return view;
}

// One preset of a record: its group (0-based), preset index (0-based), name, and the interval of
// its cruise entry.
struct RecordPreset {
    int group = 0;
    int index = 0;
    std::string name;
    uint16_t interval = 0;
};

// A record whose groups list the given presets in order, each with its count as the number word.
inline std::vector<uint8_t> PtzRecordOf(const std::vector<RecordPreset>& presets)
{
    std::vector<uint8_t> record(kPtzRecordSize, 0);
    std::vector<CruiseEntry> entries[kCruiseGroups];
    for (const RecordPreset& p : presets) {
        PtzSetPresetName(record, p.group, p.index, p.name);
        entries[p.group].push_back({static_cast<uint16_t>(p.index), p.interval});
    }
    for (int g = 0; g < kCruiseGroups; ++g)
        PtzSetCruise(record, g, static_cast<uint32_t>(entries[g].size()), entries[g]);
    return record;
}

// A bare head command (class 0).
inline std::vector<uint8_t> HeadCommand(uint8_t code) { return {0, 0, code, 0, 0, 0, 8, 0}; }

// A head command with its 30-byte body: the first three bytes, then a name from byte 3.
inline std::vector<uint8_t> HeadData(uint8_t code, uint8_t b0, uint8_t b1, uint8_t b2, const std::string& name = {})
{
    std::vector<uint8_t> bytes = {0, 0, code, 0, 0, 0, 38, 0, b0, b1, b2};
    bytes.resize(38, 0);
    for (size_t i = 0; i < name.size() && i < 25; ++i)
        bytes[11 + i] = static_cast<uint8_t>(name[i]);
    return bytes;
}

// The panel tests' jobs run on a runner whose results reach the test's thread, the UI thread
// here, when it settles them.
class PtzTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        ui.adoptCurrentThread();
        SetUiDispatcher(&ui);
        TestContext().g_jobRunner = &jobs;
    }
    void TearDown() override
    {
        // A query still waiting for the camera returns once the connection is down.
        if (const auto control = CurrentControl(TestContext()))
            control->Stop();
        jobs.stop();
        TestContext().g_jobRunner = nullptr;
        SetUiDispatcher(nullptr);
        PanelTest::TearDown();
    }
    // Waits for the queued jobs and delivers their results.
    void Settle()
    {
        jobs.waitIdle();
        ui.drain();
    }
    // Plays the camera's part in one refresh: the request, then `record`.
    bool AnswerRecord(const std::vector<uint8_t>& record)
    {
        if (camera().read(8) != HeadCommand(32))
            return false;
        camera().write(record);
        Settle();
        return true;
    }
    // A shown panel over a connected dome camera whose record is `record`.
    void CreateWith(const std::vector<uint8_t>& record)
    {
        StreamInfo stream;
        stream.connected = stream.ptz = stream.irLed = true;
        SetStream(stream);
        UseConnectedCamera();
        panel.OnCreate(view, TestContext());
        ASSERT_TRUE(AnswerRecord(record));
    }
    // The list's rows.
    std::vector<std::vector<std::string>> ListRows() { return view.at(ptzctl::kPresetList).rows; }

    ManualDispatcher ui;
    JobRunner jobs{ui};
    FakeSurface view = PtzForm();
    PtzPanel panel;
};

}  // namespace lv::test
