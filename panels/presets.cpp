#include "panels/presets.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "base/job_runner.h"
#include "base/trace.h"
#include "app/context.h"
#include "app/current_session.h"
#include "app/operator_messages.h"
#include "control/camera_control.h"
#include "control/cruise_list.h"
#include "control/head_commands.h"
#include "ops/camera_operations.h"
#include "panels/ptz_panel.h"

namespace lv {

using namespace ptzctl;

namespace {

using PtzQuery = QueryResult<std::shared_ptr<const PtzRecord>>;

// How much of each edit is read: three digits of ID and interval, 25 bytes of name (the 26-byte
// field keeps its terminating zero).
constexpr size_t kNumberChars = 3;
constexpr size_t kNameChars = 25;
constexpr int kIdColumn = 1;

// The edit's text, cut to `limit` bytes without splitting a UTF-8 character.
std::string Field(const ControlSurface& view, int id, size_t limit)
{
    std::string text = view.text(id);
    if (text.size() <= limit)
        return text;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text;
}

void ClearIdAndName(ControlSurface& view)
{
    view.setText(kPresetId, "");
    view.setText(kPresetName, "");
}

// The group the combo has selected; the operator may have typed something else into its edit.
int SelectedGroup(const ControlSurface& view) { return view.currentIndex(kCruiseGroup); }

bool Refused(const AppContext& context, PresetRefusal refusal)
{
    if (refusal == PresetRefusal::kNone)
        return false;
    ShowMessage(context, PresetRefusalText(refusal));
    return true;
}

// A typed number as the standard text-to-integer conversion reads it: leading blanks, a sign,
// then the digits up to the first other character; 0 when there are none.
int TextToInt(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    long value = 0;
    // Nine digits at most: enough for every field read here, and never an overflow.
    for (int digits = 0; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && digits < 9;
         ++at, ++digits)
        value = value * 10 + (text[at] - '0');
    return static_cast<int>(negative ? -value : value);
}

// The record has arrived (or not): UI thread, whether or not the panel is still shown.
void TakeRecord(AppContext& context, const PtzQuery& result)
{
    if (!result) {
        if (result.failure() == QueryFailure::kNotConnected)
            ShowMessage(context, kNotConnectedMessage);
        ShowMessage(context, "Get Preset point info failed");
        return;
    }
    context.g_ptzPanel.m_pPTZInfo = *result.value();
    ControlSurface* view = context.g_ptzPanel.view;
    // A panel created later starts with the first group.
    const int group = view ? SelectedGroup(*view) : 0;
    Trace("m_pPTZInfo->Cruise[sel].number = %d\n", PtzCruiseCount(context.g_ptzPanel.m_pPTZInfo, group));
    if (view)
        ShowCruise(context, *view, group);
}

}  // namespace

void RefreshPresets(AppContext& context)
{
    const std::shared_ptr<CIPCameraControl> control = CurrentControl(context);
    if (!control || !control->m_bConnected) {
        ShowMessage(context, kNotConnectedMessage);
        return;
    }
    if (!context.g_jobRunner)
        return;
    // The record may take the camera up to 10 s a piece: the window stays live meanwhile.
    context.g_jobRunner->run<PtzQuery>([control](JobContext&) { return control->GetPTZInfo(); },
                                              [&context](const PtzQuery& result) { TakeRecord(context, result); });
}

void ShowCruise(const AppContext& context, ControlSurface& view, int group)
{
    view.clearRows(kPresetList);
    const std::vector<CruiseRow> rows = CruiseRows(context.g_ptzPanel.m_pPTZInfo, group);
    for (size_t i = 0; i < rows.size(); ++i)
        InsertPresetRow(view, static_cast<int>(i), std::to_string(rows[i].id), rows[i].name,
                        std::to_string(rows[i].interval));
}

void InsertPresetRow(ControlSurface& view, int row, const std::string& id, const std::string& name,
                     const std::string& interval)
{
    view.insertRow(kPresetList, row, {std::to_string(row + 1), id, name, interval});
}

void AddPreset(AppContext& context, ControlSurface& view, CameraSession* camera)
{
    const std::string idText = Field(view, kPresetId, kNumberChars);
    const std::string name = Field(view, kPresetName, kNameChars);
    const std::string intervalText = Field(view, kCruiseInterval, kNumberChars);
    const int group = SelectedGroup(view);
    if (idText.empty()) {
        ShowMessage(context, "Preset point ID is null");
        ClearIdAndName(view);
        return;
    }
    const int id = TextToInt(idText);
    const int count = std::clamp(PtzCruiseCount(context.g_ptzPanel.m_pPTZInfo, group), 0, kCruiseEntries);
    for (int row = 0; row < count; ++row) {
        // "07" names preset 7 as much as "7" does.
        const std::string listed = view.cellText(kPresetList, row, kIdColumn);
        if (listed == idText || (!listed.empty() && TextToInt(listed) == id)) {
            ShowMessage(context, "Preset point ID already existed");
            ClearIdAndName(view);
            return;
        }
    }
    const int interval = TextToInt(intervalText);
    if (Refused(context, CheckPreset(id, group, interval)))
        return;
    ShowIfNotConnected(context, ops::AddPreset(camera, id, group, interval, name));
    InsertPresetRow(view, count, idText, name, intervalText);
    ClearIdAndName(view);
    RefreshPresets(context);
}

void DeletePreset(AppContext& context, ControlSurface& view, CameraSession* camera)
{
    const int row = view.selectionMark(kPresetList);
    if (row < 0) {
        ShowMessage(context, "Delete rows invalid!");
        return;
    }
    const int id = TextToInt(view.cellText(kPresetList, row, kIdColumn));
    const int group = SelectedGroup(view);
    if (Refused(context, CheckPreset(id, group)))
        return;
    ShowIfNotConnected(context, ops::DeletePreset(camera, id, group));
    view.removeRow(kPresetList, row);
    view.setText(kPresetId, "");
    RefreshPresets(context);
}

void SetAutoCruise(const AppContext& context, ControlSurface& view, CameraSession* camera)
{
    // The box has already changed its mark.
    const bool on = view.isChecked(kAutoCruise);
    const int group = SelectedGroup(view);
    if (Refused(context, CheckCruiseGroup(group))) {
        view.setChecked(kAutoCruise, !on);
        return;
    }
    ShowIfNotConnected(context, ops::SetCruise(camera, group, on));
}

}  // namespace lv
