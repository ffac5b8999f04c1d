// The rules of the dead-pixel procedure as tables over the network panel's group: what the
// camera's state after a connect shows, what each path of "Search for the Dead Pixel" does with
// the camera's answer, and the other two buttons.
#include "deadpixel/dpc_procedure.h"

#include <optional>
#include <vector>

#include "dpc_test_support.h"

namespace lv {
namespace {

using test::DpcShown;
using Stage = DpcQueryOutcome::Stage;

DpcQueryOutcome Answer(int32_t mode, uint8_t fill = 0)
{
    DpcQueryOutcome outcome{Stage::kAnswered, {}};
    outcome.info.curDpcMode = mode;
    outcome.info.rest.fill(fill);
    return outcome;
}

DpcReading Reply(int32_t mode)
{
    DpcReading reading;
    reading.info.curDpcMode = mode;
    return reading;
}

DpcReading NoReply(QueryFailure failure = QueryFailure::kNoReply, int32_t partialMode = 0)
{
    DpcReading reading;
    reading.failure = failure;
    reading.info.curDpcMode = partialMode;
    return reading;
}

class DpcRulesTest : public test::DpcPanelTest {
protected:
    void SetUp() override
    {
        test::DpcPanelTest::SetUp();
        UseUnconnectedCamera();
    }
    DpcProcedure Procedure(DpcCamera camera = {})
    {
        display = std::make_unique<PanelDpcDisplay>(CurrentSession());
        return DpcProcedure(progress, *display, camera);
    }

    DpcProgress progress;
    std::unique_ptr<PanelDpcDisplay> display;
};

// What an earlier state leaves: every button enabled, a row and hint of its own. The rules must
// leave exactly the button they offer.
constexpr DpcShown kStale{3, 2, 3, true, true, true, false};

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
            progress.hardwareMode = true;
            DpcProcedure procedure = Procedure();
            procedure.QueryStarted();
            EXPECT_EQ(g_dpcMsgIndex, 10);
            procedure.QueryEnded(c.outcome);
            DpcShown expected = c.shown;
            expected.active = c.active.value_or(activeBefore);
            EXPECT_EQ(Now(), expected);
            EXPECT_EQ(progress.softwareMode, c.softwareMode);
            EXPECT_EQ(progress.hardwareMode, c.hardwareMode);
            EXPECT_TRUE(view.at(netctl::kDpcHint).lightFont);
        }
    }
}

TEST_F(DpcRulesTest, TheStateKeepsTheCamerasBytesAndStartsAnySoftwareProcedureAfresh)
{
    progress.softwareMode = true;
    progress.softwareStep = 1;
    Procedure().QueryEnded(Answer(-1, 0x5A));
    EXPECT_FALSE(progress.softwareMode);   // the camera answers: it knows the query
    EXPECT_EQ(progress.info.curDpcMode, -1);
    EXPECT_EQ(progress.info.rest[19], 0x5A);

    progress.softwareStep = 1;
    DpcQueryOutcome silent{Stage::kNoAnswer, {}};
    silent.info.curDpcMode = 8;   // what arrived of a reply cut short
    Procedure().QueryEnded(silent);
    EXPECT_TRUE(progress.softwareMode);
    EXPECT_EQ(progress.softwareStep, 0);
    EXPECT_EQ(progress.info.curDpcMode, 8);

    // A query that did not go out leaves what was kept.
    Procedure().QueryEnded({Stage::kNotSent, {}});
    EXPECT_EQ(progress.info.curDpcMode, 8);
}

TEST_F(DpcRulesTest, SearchPaths)
{
    constexpr DpcCamera kBox{false, 21};
    constexpr DpcCamera kDome{true, 3};
    constexpr DpcCamera kDomeType10{true, 10};
    struct Case {
        const char* name;
        DpcProgress before;
        DpcCamera camera;
        DpcSearchPath path;
        DpcShown during;                 // after the press, before anything is sent
        DpcReading reading;              // the exchange, for the paths that wait
        DpcShown after;
        int softwareStep;
        int32_t mode;                    // curDpcMode afterwards
        DpcTimeoutTrouble trouble;
    };
    // The state the step starts from: Search offered on row 2, keep-alive as the mode sets it.
    const DpcShown searchOn{2, 1, 2, false, true, false, false};
    const DpcShown searchOnActive{2, 2, 2, false, true, false, true};
    const DpcShown secondOn{4, 2, 2, false, true, false, true};
    auto with = [](DpcShown s, auto change) {
        change(s);
        return s;
    };
    const auto software = [](int step) { return DpcProgress{true, false, step, {}}; };
    const auto hardware = [](int32_t mode) { return DpcProgress{false, true, 0, {mode, {}}}; };
    const auto reported = [](int32_t mode) { return DpcProgress{false, false, 0, {mode, {}}}; };
    const DpcReading none;
    const Case cases[] = {
        {"software, first click, box", software(0), kBox, DpcSearchPath::kSoftware, searchOn, none,
         with(searchOn, [](DpcShown& s) { s.row = 4; }), 1, 0, DpcTimeoutTrouble::kNone},
        {"software, first click, dome", software(0), kDome, DpcSearchPath::kSoftware, searchOn, none,
         with(searchOn, [](DpcShown& s) { s.row = 14; }), 1, 0, DpcTimeoutTrouble::kNone},
        {"software, first click, dome type 10", software(0), kDomeType10, DpcSearchPath::kSoftware, searchOn, none,
         with(searchOn, [](DpcShown& s) { s.row = 4; }), 1, 0, DpcTimeoutTrouble::kNone},
        {"software, second click", software(1), kBox, DpcSearchPath::kSoftware, searchOn, none,
         {7, 1, 3, false, false, true, false}, 0, 0, DpcTimeoutTrouble::kNone},
        {"hardware 1, answered 3", hardware(1), kBox, DpcSearchPath::kFirstHardware,
         with(searchOnActive, [](DpcShown& s) { s.search = false; }), Reply(3),
         with(searchOnActive, [](DpcShown& s) { s.row = 4; }), 0, 3, DpcTimeoutTrouble::kNone},
        {"hardware 1, answered 3, dome", hardware(1), kDome, DpcSearchPath::kFirstHardware,
         with(searchOnActive, [](DpcShown& s) { s.search = false; }), Reply(3),
         with(searchOnActive, [](DpcShown& s) { s.row = 14; }), 0, 3, DpcTimeoutTrouble::kNone},
        {"hardware 1, answered 5", hardware(1), kBox, DpcSearchPath::kFirstHardware,
         with(searchOnActive, [](DpcShown& s) { s.search = false; }), Reply(5),
         with(searchOnActive, [](DpcShown& s) { s.search = false; }), 0, 5, DpcTimeoutTrouble::kNone},
        {"hardware 1, no answer", hardware(1), kBox, DpcSearchPath::kFirstHardware,
         with(searchOnActive, [](DpcShown& s) { s.search = false; }), NoReply(),
         with(searchOnActive, [](DpcShown& s) {
             s.search = false;
             s.active = false;
         }),
         0, 0, DpcTimeoutTrouble::kNone},
        {"hardware 1, cut short after the mode", hardware(1), kBox, DpcSearchPath::kFirstHardware,
         with(searchOnActive, [](DpcShown& s) { s.search = false; }), NoReply(QueryFailure::kIncomplete, 3),
         with(searchOnActive, [](DpcShown& s) {
             s.row = 4;
             s.active = false;
         }),
         0, 3, DpcTimeoutTrouble::kNone},
        {"hardware 3", hardware(3), kBox, DpcSearchPath::kSecondHardware,
         with(secondOn, [](DpcShown& s) {
             s.row = 6;
             s.search = false;
         }),
         none,
         with(secondOn, [](DpcShown& s) {
             s.row = 6;
             s.search = false;
             s.active = false;
         }),
         0, 3, DpcTimeoutTrouble::kNone},
        {"hardware 2", hardware(2), kBox, DpcSearchPath::kNothing, searchOnActive, none, searchOnActive, 0, 2,
         DpcTimeoutTrouble::kNone},
        {"hardware 4", hardware(4), kBox, DpcSearchPath::kNothing, secondOn, none, secondOn, 0, 4,
         DpcTimeoutTrouble::kNone},
        {"hardware 5", hardware(5), kBox, DpcSearchPath::kNothing, searchOnActive, none, searchOnActive, 0, 5,
         DpcTimeoutTrouble::kNone},
        {"reported, answered 1", reported(-1), kBox, DpcSearchPath::kReported,
         with(searchOn, [](DpcShown& s) {
             s.search = false;
             s.active = true;
         }),
         Reply(1),
         with(searchOn, [](DpcShown& s) {
             s.row = 4;
             s.active = true;
         }),
         0, 1, DpcTimeoutTrouble::kNone},
        {"reported, answered 1, dome", reported(-1), kDome, DpcSearchPath::kReported,
         with(searchOn, [](DpcShown& s) {
             s.search = false;
             s.active = true;
         }),
         Reply(1),
         with(searchOn, [](DpcShown& s) {
             s.row = 14;
             s.active = true;
         }),
         0, 1, DpcTimeoutTrouble::kNone},
        {"reported, answered 6", reported(-1), kBox, DpcSearchPath::kReported,
         with(searchOn, [](DpcShown& s) {
             s.search = false;
             s.active = true;
         }),
         Reply(6), {7, 1, 3, false, false, true, false}, 0, 6, DpcTimeoutTrouble::kNone},
        {"reported, answered 7", reported(-1), kBox, DpcSearchPath::kReported,
         with(searchOn, [](DpcShown& s) {
             s.search = false;
             s.active = true;
         }),
         Reply(7),
         with(searchOn, [](DpcShown& s) {
             s.row = 11;
             s.search = false;
             s.active = true;
         }),
         0, 7, DpcTimeoutTrouble::kNone},
        {"reported, answered 8", reported(-1), kBox, DpcSearchPath::kReported,
         with(searchOn, [](DpcShown& s) {
             s.search = false;
             s.active = true;
         }),
         Reply(8),
         with(searchOn, [](DpcShown& s) {
             s.row = 12;
             s.search = false;
             s.active = true;
         }),
         0, 8, DpcTimeoutTrouble::kNone},
        {"reported, answered 9", reported(-1), kBox, DpcSearchPath::kReported,
         with(searchOn, [](DpcShown& s) {
             s.search = false;
             s.active = true;
         }),
         Reply(9),
         with(searchOn, [](DpcShown& s) {
             s.row = 13;
             s.search = false;
             s.active = true;
         }),
         0, 9, DpcTimeoutTrouble::kNone},
        {"reported, no answer", reported(-1), kBox, DpcSearchPath::kReported,
         with(searchOn, [](DpcShown& s) {
             s.search = false;
             s.active = true;
         }),
         NoReply(),
         with(searchOn, [](DpcShown& s) {
             s.search = false;
             s.active = true;
         }),
         0, 0, DpcTimeoutTrouble::kNone},
        {"second reported search, answered 6", reported(1), kBox, DpcSearchPath::kReported,
         with(searchOn, [](DpcShown& s) { s.search = false; }), Reply(6), {7, 1, 3, false, false, true, false}, 0,
         6, DpcTimeoutTrouble::kNone},
        {"reported, time-out not set", reported(-1), kBox, DpcSearchPath::kReported,
         with(searchOn, [](DpcShown& s) {
             s.search = false;
             s.active = true;
         }),
         NoReply(QueryFailure::kTimeoutNotSet),
         with(searchOn, [](DpcShown& s) {
             s.search = false;
             s.active = true;
         }),
         0, -1, DpcTimeoutTrouble::kNotSet},
        {"reported, time-out not put back", reported(-1), kBox, DpcSearchPath::kReported,
         with(searchOn, [](DpcShown& s) {
             s.search = false;
             s.active = true;
         }),
         [] {
             DpcReading r = Reply(8);
             r.timeoutRestored = false;
             return r;
         }(),
         with(searchOn, [](DpcShown& s) {
             s.row = 12;
             s.search = false;
             s.active = true;
         }),
         0, 8, DpcTimeoutTrouble::kNotRestored},
        {"reported, connection gone", reported(-1), kBox, DpcSearchPath::kReported,
         with(searchOn, [](DpcShown& s) {
             s.search = false;
             s.active = true;
         }),
         NoReply(QueryFailure::kNotConnected),
         with(searchOn, [](DpcShown& s) {
             s.search = false;
             s.active = true;
         }),
         0, -1, DpcTimeoutTrouble::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hardware states come with their hint and keep-alive, as the state query sets them.
        const bool hardwareStart = c.before.hardwareMode;
        const int32_t startMode = c.before.info.curDpcMode;
        DpcShown start = startMode == 3 || startMode == 4 ? secondOn : hardwareStart ? searchOnActive : searchOn;
        Show(start);
        progress = c.before;
        DpcProcedure procedure = Procedure(c.camera);
        const DpcSearchPath path = procedure.BeginSearch();
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(Now(), c.during);
        EXPECT_EQ(WaitsForReply(path), path == DpcSearchPath::kFirstHardware || path == DpcSearchPath::kReported);
        EXPECT_EQ(procedure.EndSearch(path, c.reading), c.trouble);
        EXPECT_EQ(Now(), c.after);
        EXPECT_EQ(progress.softwareStep, c.softwareStep);
        EXPECT_EQ(progress.info.curDpcMode, c.mode);
    }
}

TEST_F(DpcRulesTest, SearchesThatWaitAskForOneReplyWithTheirTimeOut)
{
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
    Procedure().ModeSent();
    // Nothing more to press until the camera has restarted and reports its next state; the
    // stage stays.
    EXPECT_EQ(Now(), (DpcShown{1, 2, 1, false, false, false, false}));

    Show({7, 0, 3, false, false, true, false});
    progress = DpcProgress{false, true, 0, {6, {}}};
    Procedure().DeleteSent();
    EXPECT_EQ(Now(), (DpcShown{8, 0, 0, false, false, false, false}));
    EXPECT_EQ(progress.info.curDpcMode, 0);
}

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
