// The rules of the dead-pixel procedure as tables over the network panel's group: what the
// camera's state after a connect shows, what each path of "Search for the Dead Pixel" does with
// the camera's answer, and the other two buttons.
#include "ops/dpc_procedure.h"

#include <optional>
#include <vector>

#include "dpc_test_support.h"
#include "test_context.h"

namespace lv {
namespace {

using test::DpcShown;
using Stage = DpcQueryOutcome::Stage;

// Builds an answered state query whose mode is `mode` and whose other bytes are all `fill`, so a
// test can check that the camera's bytes are kept and not only its mode.
DpcQueryOutcome Answer(int32_t mode, uint8_t fill = 0)
{
    DpcQueryOutcome outcome{Stage::kAnswered, {}};
    outcome.info.curDpcMode = mode;
    outcome.info.rest.fill(fill);
    return outcome;
}

// A search reading with the camera's mode and every other field left at its default, as the paths
// that wait get it when the reply arrives whole.
DpcReading Reply(int32_t mode)
{
    DpcReading reading;
    reading.info.curDpcMode = mode;
    return reading;
}

// A reading that failed. `partialMode` is what arrived of the mode before the reply stopped: with
// kIncomplete and 3, the first hardware search still moves to row 4.
DpcReading NoReply(QueryFailure failure = QueryFailure::kNoReply, int32_t partialMode = 0)
{
    DpcReading reading;
    reading.failure = failure;
    reading.info.curDpcMode = partialMode;
    return reading;
}

// Runs against an unconnected camera, so nothing here touches a socket. Each test sets `progress`
// and the group, calls one step of the procedure, then reads back both.
class DpcRulesTest : public test::DpcPanelTest {
protected:
    void SetUp() override
    {
        test::DpcPanelTest::SetUp();
        UseUnconnectedCamera();
    }
    // Each call builds a new panel display over the current session and keeps it in `display`,
    // replacing the one from the call before. The procedure is handed that display, the shared
    // `progress` and the camera it should name scenes for.
    DpcProcedure Procedure(DpcCamera camera = {})
    {
        display = std::make_unique<PanelDpcDisplay>(TestContext(), CurrentSession(TestContext()));
        return DpcProcedure(progress, *display, camera);
    }

    // What the procedure reads and changes. Cases assign it whole before each step, so nothing
    // carries over from one case to the next.
    DpcProgress progress;
    std::unique_ptr<PanelDpcDisplay> display;
};

// What an earlier state leaves: every button enabled, a row and hint of its own. The rules must
// leave exactly the button they offer.
constexpr DpcShown kStale{3, 2, 3, true, true, true, false};

// Each row runs twice, once with the keep-alive off before and once with it on, so a row that
// leaves the keep-alive alone is told apart from one that sets it to the same value.
TEST_F(DpcRulesTest, TheStateAfterAConnect)
{
    struct Case {
        const char* name;
        DpcQueryOutcome outcome;
        DpcShown shown;                // `active` is not read: see below
        std::optional<bool> active;    // what the state sets the keep-alive to; none: left as it was
        bool softwareMode;
        bool hardwareMode;
    };
    // The empty optional makes the expected keep-alive the value it had before. For example, "0"
    // expects it on after starting on and off after starting off.
    const std::optional<bool> kLeft;
    const Case cases[] = {
        // row hint stage mode search delete
        {"no answer: software mode", {Stage::kNoAnswer, {}}, {2, 1, 2, false, true, false}, kLeft, true, false},
        {"-1: software, reported", Answer(-1), {2, 1, 2, false, true, false}, kLeft, false, false},
        {"0: has dead pixels", Answer(0), {0, 2, 1, true, false, false}, kLeft, false, true},
        {"1: first search", Answer(1), {2, 2, 2, false, true, false}, true, false, true},
        {"2", Answer(2), {2, 2, 2, false, true, false}, true, false, true},
        {"3: second search", Answer(3), {4, 2, 2, false, true, false}, true, false, true},
        {"4: second search", Answer(4), {4, 2, 2, false, true, false}, true, false, true},
        {"5", Answer(5), {2, 2, 2, false, true, false}, true, false, true},
        // The hardware flag is left as it was, set here.
        {"6: finished", Answer(6), {7, 0, 3, false, false, true}, false, false, true},
        {"7: not below 6", Answer(7), {2, 2, 2, false, true, false}, kLeft, false, true},
        {"-2", Answer(-2), {2, 2, 2, false, true, false}, kLeft, false, true},
        {"not sent: the query row stays", {Stage::kNotSent, {}}, {10, 2, 3, true, true, true}, kLeft, false, true},
    };
    for (const Case& c : cases) {
        for (const bool activeBefore : {false, true}) {
            SCOPED_TRACE(c.name + std::string(activeBefore ? ", kept alive before" : ""));
            DpcShown stale = kStale;
            stale.active = activeBefore;
            Show(stale);
            progress = DpcProgress{};
            // Set before every case, so rows expecting false show the state clears it. Only rows 1
            // to 6 keep it, including "6: finished".
            progress.hardwareMode = true;
            DpcProcedure procedure = Procedure();
            // The query row, 10, shows while the query runs. "not sent" then leaves it in place
            // with all three buttons as the stale state had them.
            procedure.QueryStarted();
            EXPECT_EQ(TestContext().g_dpcMsgIndex, 10);
            procedure.QueryEnded(c.outcome);
            DpcShown expected = c.shown;
            expected.active = c.active.value_or(activeBefore);
            EXPECT_EQ(Now(), expected);
            EXPECT_EQ(progress.softwareMode, c.softwareMode);
            EXPECT_EQ(progress.hardwareMode, c.hardwareMode);
            // Whatever the outcome, the hint is drawn in the light font.
            EXPECT_TRUE(view.at(netctl::kDpcHint).lightFont);
        }
    }
}

TEST_F(DpcRulesTest, TheStateKeepsTheCamerasBytesAndStartsAnySoftwareProcedureAfresh)
{
    progress.softwareMode = true;
    progress.softwareStep = 1;
    // An answer of -1 clears software mode and keeps all of the camera's bytes: byte 19 of `rest`
    // must come through as 0x5A.
    Procedure().QueryEnded(Answer(-1, 0x5A));
    EXPECT_FALSE(progress.softwareMode);   // the camera answers: it knows the query
    EXPECT_EQ(progress.info.curDpcMode, -1);
    EXPECT_EQ(progress.info.rest[19], 0x5A);

    progress.softwareStep = 1;
    // No answer turns on software mode and restarts its steps at 0. The part of the reply that did
    // arrive (mode 8) is still kept.
    DpcQueryOutcome silent{Stage::kNoAnswer, {}};
    silent.info.curDpcMode = 8;   // what arrived of a reply cut short
    Procedure().QueryEnded(silent);
    EXPECT_TRUE(progress.softwareMode);
    EXPECT_EQ(progress.softwareStep, 0);
    EXPECT_EQ(progress.info.curDpcMode, 8);

    // A query that did not go out leaves what was kept.
    Procedure().QueryEnded({Stage::kNotSent, {}});
    // The kNotSent outcome just above left the mode of the earlier outcome at 8.
    EXPECT_EQ(progress.info.curDpcMode, 8);
}

// For each case, BeginSearch picks the path from `progress` and shows `during`. EndSearch then
// applies the reading and shows `after`. Paths that do not wait are passed the empty reading.
TEST_F(DpcRulesTest, SearchPaths)
{
    constexpr DpcCamera kBox{false, 21};
    constexpr DpcCamera kDome{true, 3};
    // A dome of type 10 is named the box's scene, row 4, not the dome's row 14.
    constexpr DpcCamera kDomeType10{true, 10};
    // The states a search starts from, as the state query leaves them: Search offered on row 2
    // (or 4 for the second hardware search), the hint of the mode, the keep-alive as it sets it.
    const DpcShown software{2, 1, 2, false, true, false, false};
    const DpcShown hardware{2, 2, 2, false, true, false, true};
    const DpcShown second{4, 2, 2, false, true, false, true};
    // What the steps change of them.
    const auto row = [](DpcShown s, int r) {
        s.row = r;
        return s;
    };
    const auto waiting = [](DpcShown s) {   // Search disabled while the step runs
        s.search = false;
        return s;
    };
    const auto kept = [](DpcShown s, bool active) {
        s.active = active;
        return s;
    };
    // The end of the procedure: row 7, only Delete enabled, the keep-alive off.
    const DpcShown finished{7, 1, 3, false, false, true, false};   // only Delete, no keep-alive

    const auto noAnswer = [](DpcProgress p) {
        p.softwareMode = true;
        return p;
    };
    // Positional order: software flag, hardware flag, software step, then the info with its mode.
    // `reportedMode` differs only in leaving the hardware flag off.
    const auto hardwareMode = [](int32_t mode) { return DpcProgress{false, true, 0, {mode, {}}}; };
    const auto reportedMode = [](int32_t mode) { return DpcProgress{false, false, 0, {mode, {}}}; };
    DpcProgress stepOne;
    stepOne.softwareStep = 1;
    // The reply arrives (mode 8, row 12 is shown) but the receive time-out could not be put back.
    // EndSearch reports this as kNotRestored instead of discarding the answer.
    DpcReading notRestored = Reply(8);
    notRestored.timeoutRestored = false;
    const DpcReading none;
    using P = DpcSearchPath;
    using T = DpcTimeoutTrouble;

    struct Case {
        const char* name;
        DpcProgress before;
        DpcCamera camera;
        DpcShown start;
        DpcSearchPath path;
        DpcShown during;      // after the press, before anything is sent
        DpcReading reading;   // the exchange, for the paths that wait
        DpcShown after;
        int softwareStep;
        int32_t mode;         // curDpcMode afterwards
        DpcTimeoutTrouble trouble;
    };
    // Where a reported search starts: Search disabled for the wait and the keep-alive on. On no
    // answer, or a failed time-out, the group stays exactly there.
    const DpcShown reportedWaiting = kept(waiting(software), true);
    const Case cases[] = {
        {"software, first click, box", noAnswer({}), kBox, software, P::kSoftware, software, none, row(software, 4),
         1, 0, T::kNone},
        {"software, first click, dome", noAnswer({}), kDome, software, P::kSoftware, software, none,
         row(software, 14), 1, 0, T::kNone},
        {"software, first click, dome type 10", noAnswer({}), kDomeType10, software, P::kSoftware, software, none,
         row(software, 4), 1, 0, T::kNone},
        {"software, second click", noAnswer(stepOne), kBox, software, P::kSoftware, software, none, finished, 0, 0,
         T::kNone},
        {"hardware 1, answered 3", hardwareMode(1), kBox, hardware, P::kFirstHardware, waiting(hardware), Reply(3),
         row(hardware, 4), 0, 3, T::kNone},
        {"hardware 1, answered 3, dome", hardwareMode(1), kDome, hardware, P::kFirstHardware, waiting(hardware),
         Reply(3), row(hardware, 14), 0, 3, T::kNone},
        {"hardware 1, answered 5", hardwareMode(1), kBox, hardware, P::kFirstHardware, waiting(hardware), Reply(5),
         waiting(hardware), 0, 5, T::kNone},
        {"hardware 1, no answer", hardwareMode(1), kBox, hardware, P::kFirstHardware, waiting(hardware), NoReply(),
         kept(waiting(hardware), false), 0, 0, T::kNone},
        {"hardware 1, cut short after the mode", hardwareMode(1), kBox, hardware, P::kFirstHardware,
         waiting(hardware), NoReply(QueryFailure::kIncomplete, 3), kept(row(hardware, 4), false), 0, 3, T::kNone},
        {"hardware 3", hardwareMode(3), kBox, second, P::kSecondHardware, row(waiting(second), 6), none,
         kept(row(waiting(second), 6), false), 0, 3, T::kNone},
        {"hardware 2", hardwareMode(2), kBox, hardware, P::kNothing, hardware, none, hardware, 0, 2, T::kNone},
        {"hardware 4", hardwareMode(4), kBox, second, P::kNothing, second, none, second, 0, 4, T::kNone},
        {"hardware 5", hardwareMode(5), kBox, hardware, P::kNothing, hardware, none, hardware, 0, 5, T::kNone},
        {"reported, answered 1", reportedMode(-1), kBox, software, P::kReported, reportedWaiting, Reply(1),
         kept(row(software, 4), true), 0, 1, T::kNone},
        {"reported, answered 1, dome", reportedMode(-1), kDome, software, P::kReported, reportedWaiting, Reply(1),
         kept(row(software, 14), true), 0, 1, T::kNone},
        {"reported, answered 6", reportedMode(-1), kBox, software, P::kReported, reportedWaiting, Reply(6), finished,
         0, 6, T::kNone},
        {"reported, answered 7", reportedMode(-1), kBox, software, P::kReported, reportedWaiting, Reply(7),
         row(reportedWaiting, 11), 0, 7, T::kNone},
        {"reported, answered 8", reportedMode(-1), kBox, software, P::kReported, reportedWaiting, Reply(8),
         row(reportedWaiting, 12), 0, 8, T::kNone},
        {"reported, answered 9", reportedMode(-1), kBox, software, P::kReported, reportedWaiting, Reply(9),
         row(reportedWaiting, 13), 0, 9, T::kNone},
        {"reported, no answer", reportedMode(-1), kBox, software, P::kReported, reportedWaiting, NoReply(),
         reportedWaiting, 0, 0, T::kNone},
        {"second reported search, answered 6", reportedMode(1), kBox, software, P::kReported, waiting(software),
         Reply(6), finished, 0, 6, T::kNone},
        {"reported, time-out not set", reportedMode(-1), kBox, software, P::kReported, reportedWaiting,
         NoReply(QueryFailure::kTimeoutNotSet), reportedWaiting, 0, -1, T::kNotSet},
        {"reported, time-out not put back", reportedMode(-1), kBox, software, P::kReported, reportedWaiting,
         notRestored, row(reportedWaiting, 12), 0, 8, T::kNotRestored},
        {"reported, connection gone", reportedMode(-1), kBox, software, P::kReported, reportedWaiting,
         NoReply(QueryFailure::kNotConnected), reportedWaiting, 0, -1, T::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(c.start);
        progress = c.before;
        DpcProcedure procedure = Procedure(c.camera);
        const DpcSearchPath path = procedure.BeginSearch();
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(Now(), c.during);
        // Exactly two paths wait for the camera: the first hardware search and the reported one.
        // The software steps, the second hardware search and "nothing" finish on the press.
        EXPECT_EQ(WaitsForReply(path), path == P::kFirstHardware || path == P::kReported);
        EXPECT_EQ(procedure.EndSearch(path, c.reading), c.trouble);
        EXPECT_EQ(Now(), c.after);
        EXPECT_EQ(progress.softwareStep, c.softwareStep);
        EXPECT_EQ(progress.info.curDpcMode, c.mode);
    }
}

TEST_F(DpcRulesTest, SearchesThatWaitAskForOneReplyWithTheirTimeOut)
{
    // The first hardware search uses the connection's own 10 s time-out and does not require
    // setting it. The reported search raises it to 300 s, and failing to set it ends the search
    // (kNotSet above).
    const CIPCameraControl::DpcRead first = SearchExchange(DpcSearchPath::kFirstHardware);
    EXPECT_EQ(first.code, 50);
    EXPECT_EQ(first.timeoutMs, 10000);
    EXPECT_FALSE(first.timeoutMustBeSet);
    EXPECT_TRUE(first.needsConnected);
    const CIPCameraControl::DpcRead reported = SearchExchange(DpcSearchPath::kReported);
    EXPECT_EQ(reported.code, 50);
    EXPECT_EQ(reported.timeoutMs, 300000);
    EXPECT_TRUE(reported.timeoutMustBeSet);
    EXPECT_TRUE(reported.needsConnected);
}

TEST_F(DpcRulesTest, ModeAndDelete)
{
    Show({0, 2, 1, true, false, false, false});
    progress = DpcProgress{false, true, 0, {0, {}}};
    // Sending the mode disables every button and shows row 1, with hint and stage unchanged, until
    // the camera restarts and reports again.
    Procedure().ModeSent();
    // Nothing more to press until the camera has restarted and reports its next state; the
    // stage stays.
    EXPECT_EQ(Now(), (DpcShown{1, 2, 1, false, false, false, false}));

    Show({7, 0, 3, false, false, true, false});
    progress = DpcProgress{false, true, 0, {6, {}}};
    // Delete clears the group to row 8, hint 0 and stage 0, and sets the kept mode back to 0.
    Procedure().DeleteSent();
    EXPECT_EQ(Now(), (DpcShown{8, 0, 0, false, false, false, false}));
    EXPECT_EQ(progress.info.curDpcMode, 0);
}

// Modes 1 and 2 share a name, as do 3 and 4. A mode outside the table, 99 here, is named a first
// hardware search.
TEST(DpcStateNames, EachStateOfTheTable)
{
    const std::pair<DpcQueryOutcome, const char*> cases[] = {
        {{Stage::kNoAnswer, {}}, "software, no answer"},
        {Answer(-1), "software, reported"},
        {Answer(0), "has dead pixels"},
        {Answer(1), "hardware, first search"},
        {Answer(2), "hardware, first search"},
        {Answer(3), "hardware, second search"},
        {Answer(4), "hardware, second search"},
        {Answer(6), "finished"},
        {Answer(99), "hardware, first search"},
    };
    for (const auto& [outcome, name] : cases)
        EXPECT_STREQ(DpcStateName(outcome), name);
}

}  // namespace
}  // namespace lv
