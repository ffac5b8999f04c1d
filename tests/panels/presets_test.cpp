// The PTZ panel's presets and cruise over fake controls and a loopback camera: the record read
// at creation and after each change, the list of one group, adding and deleting presets, the
// automatic cruise, and the values refused before they could be cut to a byte.
#include "panels/presets.h"

#include "ptz_test_support.h"
#include "test_context.h"

namespace lv {
namespace {

using namespace ptzctl;
using test::FakeSurface;
using test::HeadData;
using test::PtzForm;
using test::PtzRecordOf;
using test::RecordPreset;
using Bytes = std::vector<uint8_t>;
using Rows = std::vector<std::vector<std::string>>;

// Adds to the PTZ fixture two helpers that work on its form: one fills the preset edits and picks
// a cruise group, the other shows a group the way the operator would.
class PresetsTest : public test::PtzTest {
protected:
    // Types the three edits and picks the group.
    void Type(const std::string& id, const std::string& name, const std::string& interval, int group)
    {
        view.setText(kPresetId, id);
        view.setText(kPresetName, name);
        view.setText(kCruiseInterval, interval);
        // The group is the combo's index: 0 to 3 pass and are named groups 1 to 4 in the messages,
        // and -1 means no choice.
        view.setCurrentIndex(kCruiseGroup, group);
    }
    void ShowGroup(int group)
    {
        view.setCurrentIndex(kCruiseGroup, group);
        // Selecting the index alone does nothing; the combo's command is what makes the panel list
        // that group again.
        panel.OnCommand(kCruiseGroup);
    }
};

// Group 2 of the camera: presets 0, 4 and 1 with 5, 10 and 5 seconds.
const std::vector<RecordPreset> kGroupTwo = {{1, 0, "door", 5}, {1, 4, "yard", 10}, {1, 1, "gate", 5}};

TEST_F(PresetsTest, CreationReadsTheRecordAndTheComboShowsEachGroup)
{
    std::vector<RecordPreset> presets = kGroupTwo;
    presets.push_back({0, 11, "hall", 30});
    CreateWith(PtzRecordOf(presets));
    // The combo starts at index 0, so the list shows group 0's only entry, preset index 11. Each
    // row holds the position in the cruise, the ID (index plus one), the name and the interval in
    // seconds.
    EXPECT_EQ(ListRows(), (Rows{{"1", "12", "hall", "30"}}));

    ShowGroup(1);
    // Rows follow the cruise order 0, 4, 1 and are not sorted by ID.
    EXPECT_EQ(ListRows(), (Rows{{"1", "1", "door", "5"}, {"2", "5", "yard", "10"}, {"3", "2", "gate", "5"}}));
    ShowGroup(3);
    EXPECT_EQ(ListRows(), Rows{});
    // The combo's own choice never asks the camera.
    EXPECT_TRUE(camera().silent());
    EXPECT_TRUE(messages.texts().empty());
}

// The cruise count is a signed 14-bit field. For example, 49155 is 0xC003, whose low 14 bits give
// 3; 16383 and 0x2000 are negative, so nothing is listed. Any count above 128 lists only the 128
// entries the record holds.
TEST_F(PresetsTest, TheCountIsTheLow14BitsAndTheListShowsOnlyWhatTheRecordHolds)
{
    const struct {
        const char* name;
        uint32_t numberWord;
        size_t rows;
    } cases[] = {
        {"plain", 3, 3},
        {"upper bits set", 49155, 3},
        {"all 18 upper bits set", 0xFFFFC002u, 2},
        {"all 14 bits set reads as -1", 16383, 0},
        {"most negative", 0x2000, 0},
        {"more entries than the record holds", 200, 128},
        {"largest count", 0x1FFF, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> record = PtzRecordOf(kGroupTwo);
        // Every entry names preset index 2 with 9 seconds. Group 1 of kGroupTwo has no index 2, so
        // the last row reads ID "3" with an empty name.
        std::vector<CruiseEntry> entries(128, CruiseEntry{2, 9});
        PtzSetCruise(record, 1, c.numberWord, entries);
        // The stored record is zeroed first so that nothing from an earlier case remains past the
        // copied bytes.
        TestContext().g_ptzPanel.m_pPTZInfo.fill(0);
        std::copy(record.begin(), record.end(), TestContext().g_ptzPanel.m_pPTZInfo.begin());
        ShowCruise(TestContext(), view, 1);
        EXPECT_EQ(view.rowCount(kPresetList), static_cast<int>(c.rows));
        if (c.rows > 0) {
            EXPECT_EQ(ListRows().back(), (std::vector<std::string>{std::to_string(c.rows), "3", "", "9"}));
        }
    }
}

// Group 3 holds a named preset after group 2's table. Entries from index 128 upward still show no
// name, and their IDs are not wrapped: 65535 is shown as "65536".
TEST_F(PresetsTest, AnEntryNamingAPresetPastTheGroupsTableHasNoName)
{
    std::vector<uint8_t> record = PtzRecordOf({{2, 0, "door", 5}, {3, 44, "next group", 1}});
    const std::vector<CruiseEntry> entries = {{0, 5}, {127, 6}, {128, 7}, {300, 8}, {65535, 9}};
    PtzSetCruise(record, 2, static_cast<uint32_t>(entries.size()), entries);
    PtzSetPresetName(record, 2, 127, "last");
    std::copy(record.begin(), record.end(), TestContext().g_ptzPanel.m_pPTZInfo.begin());
    ShowCruise(TestContext(), view, 2);
    EXPECT_EQ(ListRows(), (Rows{{"1", "1", "door", "5"},
                            {"2", "128", "last", "6"},
                            {"3", "129", "", "7"},
                            {"4", "301", "", "8"},
                            {"5", "65536", "", "9"}}));
    // A group the record does not have lists nothing.
    ShowCruise(TestContext(), view, 4);
    EXPECT_EQ(ListRows(), Rows{});
    // A negative group lists nothing, the same as a group past the record.
    ShowCruise(TestContext(), view, -1);
    EXPECT_EQ(ListRows(), Rows{});
}

TEST_F(PresetsTest, AFailedReadKeepsTheRecordAndTheList)
{
    CreateWith(PtzRecordOf({{0, 0, "door", 5}}));
    const auto before = TestContext().g_ptzPanel.m_pPTZInfo;
    panel.OnDestroy();
    FakeSurface again = PtzForm();
    PtzPanel next;
    next.OnCreate(again, TestContext());
    // A newly created panel asks for the record again, using head command 32.
    ASSERT_EQ(camera().read(8), test::HeadCommand(32));
    // Half a record, then the camera goes away.
    camera().write(Bytes(8000, 0xAB));
    ::close(camera().takeConnection());
    // Lets the broken read end and report its failure before anything is checked.
    Settle();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Get Preset point info failed"});
    // The partial bytes never reach the stored record; the copy taken before the read is still
    // there.
    EXPECT_EQ(TestContext().g_ptzPanel.m_pPTZInfo, before);
    // The new form's list stays empty, although the kept record holds a preset in the shown group.
    EXPECT_EQ(again.rowCount(kPresetList), 0);
    next.OnDestroy();
}

TEST_F(PresetsTest, ARecordArrivingAfterTheTabSwitchIsKeptForTheNextPanel)
{
    StreamInfo stream;
    stream.connected = stream.ptz = true;
    SetStream(stream);
    UseConnectedCamera();
    // With a connected PTZ stream and control, creation requests the record; the panel is
    // destroyed before the answer arrives.
    panel.OnCreate(view, TestContext());
    panel.OnDestroy();
    ASSERT_TRUE(AnswerRecord(PtzRecordOf({{0, 6, "gate", 15}})));
    EXPECT_EQ(view.rowCount(kPresetList), 0);
    // The late answer is stored in the shared context, where the next panel will find it, but it
    // is not written to the old form.
    EXPECT_EQ(PtzPresetName(TestContext().g_ptzPanel.m_pPTZInfo, 0, 6), "gate");
    EXPECT_EQ(PtzCruiseCount(TestContext().g_ptzPanel.m_pPTZInfo, 0), 1);
}

TEST_F(PresetsTest, AddingSendsTheBodyShowsTheRowAndReadsTheRecordAgain)
{
    CreateWith(PtzRecordOf({{0, 2, "door", 5}}));
    Type("7", "gate", "15", 0);
    panel.OnCommand(kAddPreset);
    // Command 19 carries preset index 6 (ID 7 minus one), group 0, an interval of 15 and the name,
    // in 38 bytes.
    EXPECT_EQ(camera().read(38), HeadData(19, 6, 0, 15, "gate"));
    // Shown at once, before the camera's record replaces it.
    EXPECT_EQ(ListRows(), (Rows{{"1", "3", "door", "5"}, {"2", "7", "gate", "15"}}));
    EXPECT_EQ(view.text(kPresetId), "");
    EXPECT_EQ(view.text(kPresetName), "");
    // The ID and name edits are cleared after a send, but the interval stays for the next preset.
    EXPECT_EQ(view.text(kCruiseInterval), "15");
    // The record read that follows the add replaces the row shown at once, so the camera's name
    // wins.
    ASSERT_TRUE(AnswerRecord(PtzRecordOf({{0, 2, "door", 5}, {0, 6, "gate (cam)", 15}})));
    EXPECT_EQ(ListRows(), (Rows{{"1", "3", "door", "5"}, {"2", "7", "gate (cam)", "15"}}));
    EXPECT_TRUE(messages.texts().empty());
}

std::string Repeat(const std::string& text, int times)
{
    // Joins text times in a row; zero or a negative count gives an empty string.
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST_F(PresetsTest, TheLargestValuesAndALongNameGoOutAsTheyFit)
{
    const struct {
        const char* name;
        std::string id, text, interval;
        int group;
        Bytes sent;
    } cases[] = {
        {"last preset of the last group", "128", "end", "255", 3, HeadData(19, 127, 3, 255, "end")},
        {"no interval", "1", "", "", 1, HeadData(19, 0, 1, 0)},
        {"name cut to 25 bytes", "2", std::string(30, 'n'), "9", 2, HeadData(19, 1, 2, 9, std::string(25, 'n'))},
        {"a name cut between its characters", "3", Repeat("\xC3\xA9", 13), "1", 0,
         HeadData(19, 2, 0, 1, Repeat("\xC3\xA9", 12))},
        {"a number as the standard conversion reads it", " 12s", "x", "4 ", 0, HeadData(19, 11, 0, 4, "x")},
    };
    CreateWith(PtzRecordOf({}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Type(c.id, c.text, c.interval, c.group);
        panel.OnCommand(kAddPreset);
        EXPECT_EQ(camera().read(38), c.sent);
        // Each add starts a record read, which must be answered before the next case can send.
        ASSERT_TRUE(AnswerRecord(PtzRecordOf({})));
    }
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(PresetsTest, AddingIsRefusedBeforeAnythingIsSent)
{
    const struct {
        const char* name;
        std::string id, interval;
        int group;
        std::string message;
        bool editsEmptied;
    } cases[] = {
        {"no ID", "", "15", 0, "Preset point ID is null", true},
        {"listed ID", "3", "15", 0, "Preset point ID already existed", true},
        {"listed ID with a leading zero", "03", "15", 0, "Preset point ID already existed", true},
        {"listed ID with a blank", " 3", "15", 0, "Preset point ID already existed", true},
        {"ID 0", "0", "15", 0, "Preset point ID must be from 1 to 128", false},
        {"ID 129", "129", "15", 0, "Preset point ID must be from 1 to 128", false},
        {"ID 257 would be preset 0", "257", "15", 0, "Preset point ID must be from 1 to 128", false},
        {"negative ID", "-5", "15", 0, "Preset point ID must be from 1 to 128", false},
        {"not a number", "abc", "15", 0, "Preset point ID must be from 1 to 128", false},
        {"interval 256", "7", "256", 0, "Cruise interval must be from 0 to 255 seconds", false},
        {"negative interval", "7", "-1", 0, "Cruise interval must be from 0 to 255 seconds", false},
        {"no group chosen", "7", "15", -1, "Cruise group must be from 1 to 4", false},
        {"a fifth group", "7", "15", 4, "Cruise group must be from 1 to 4", false},
    };
    CreateWith(PtzRecordOf({{0, 2, "door", 5}}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        Type(c.id, "gate", c.interval, c.group);
        panel.OnCommand(kAddPreset);
        EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(view.text(kPresetId), c.editsEmptied ? "" : c.id);
        EXPECT_EQ(view.text(kPresetName), c.editsEmptied ? "" : "gate");
        // The interval edit is never changed, whether the add is refused or sent.
        EXPECT_EQ(view.text(kCruiseInterval), c.interval);
        EXPECT_TRUE(camera().silent(50));
        // Nothing is left running, so a refused add starts no job.
        EXPECT_FALSE(jobs.busy());
    }
    EXPECT_EQ(ListRows(), (Rows{{"1", "3", "door", "5"}}));
}

TEST_F(PresetsTest, DeletingSendsTheRowsPresetAndReadsTheRecordAgain)
{
    CreateWith(PtzRecordOf({{3, 0, "door", 5}, {3, 6, "gate", 15}}));
    ShowGroup(3);
    view.at(kPresetList).selectionMark = 1;
    panel.OnListClick();
    // A click on row 1 copies that row's ID into the ID edit.
    EXPECT_EQ(view.text(kPresetId), "7");
    panel.OnCommand(kDeletePreset);
    // Command 20 carries index 6 and group 3, with no interval and no name.
    EXPECT_EQ(camera().read(38), HeadData(20, 6, 3, 0));
    // The row is removed before the camera answers.
    EXPECT_EQ(ListRows(), (Rows{{"1", "1", "door", "5"}}));
    EXPECT_EQ(view.text(kPresetId), "");
    ASSERT_TRUE(AnswerRecord(PtzRecordOf({{3, 0, "door", 5}})));
    EXPECT_EQ(ListRows(), (Rows{{"1", "1", "door", "5"}}));
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(PresetsTest, DeletingIsRefusedWithoutARowOrForAnIdNoMessageCanCarry)
{
    // The camera's record lists preset index 199 in group 1: ID 200, which a byte would cut to
    // ID 72.
    std::vector<uint8_t> record = PtzRecordOf({{0, 0, "door", 5}});
    const std::vector<CruiseEntry> entries = {{0, 5}, {199, 5}};
    PtzSetCruise(record, 0, 2, entries);
    CreateWith(record);
    const struct {
        const char* name;
        int row;
        int group;
        std::string message;
    } cases[] = {
        {"no row", -1, 0, "Delete rows invalid!"},
        {"ID 200", 1, 0, "Preset point ID must be from 1 to 128"},
        {"no group chosen", 0, -1, "Cruise group must be from 1 to 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        view.at(kPresetList).selectionMark = c.row;
        view.setCurrentIndex(kCruiseGroup, c.group);
        panel.OnCommand(kDeletePreset);
        EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message});
        // After every refusal both rows are still listed.
        EXPECT_EQ(view.rowCount(kPresetList), 2);
        EXPECT_TRUE(camera().silent(50));
    }
}

TEST_F(PresetsTest, AutoCruiseSwitchesTheSelectedGroup)
{
    CreateWith(PtzRecordOf({}));
    view.setCurrentIndex(kCruiseGroup, 2);
    view.setChecked(kAutoCruise, true);
    panel.OnCommand(kAutoCruise);
    // Checking sends command 80 and unchecking sends command 81. Each carries the combo index as
    // the group byte, with zero for the preset and the interval.
    EXPECT_EQ(camera().read(38), HeadData(80, 0, 2, 0));
    view.setChecked(kAutoCruise, false);
    panel.OnCommand(kAutoCruise);
    EXPECT_EQ(camera().read(38), HeadData(81, 0, 2, 0));
    // The record is not read again.
    EXPECT_TRUE(camera().silent());

    // No group chosen: nothing is sent and the box shows what the camera still does.
    view.setCurrentIndex(kCruiseGroup, -1);
    view.setChecked(kAutoCruise, true);
    panel.OnCommand(kAutoCruise);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"Cruise group must be from 1 to 4"});
    // The box is unchecked again, so it matches the camera's state rather than the click.
    EXPECT_FALSE(view.isChecked(kAutoCruise));
    EXPECT_TRUE(camera().silent());
}

TEST_F(PresetsTest, RefreshingWithoutAConnectedCameraSaysSo)
{
    // Both an unconnected control and no session give the same message, and neither starts a job.
    UseUnconnectedCamera();
    RefreshPresets(TestContext());
    SetCurrentSession(TestContext(), nullptr);
    RefreshPresets(TestContext());
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{"The camera has not been connected!", "The camera has not been connected!"}));
    EXPECT_FALSE(jobs.busy());
}

}  // namespace
}  // namespace lv
