// The auto-setup's tests on a scripted camera: the pass and fail boundaries of the filter and
// light tests, every result line and caption, the commands in their order with the waits
// between them, a picture that never comes, and a sequence told to stop.
#include "ops/auto_setup_sequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace lv {
namespace {

using namespace setuptext;

// A camera whose pictures measure the levels it is given, in order: a flat picture with Y at
// the level and V at 128, so red and luma are both the level. Nothing for a picture that does
// not come. It logs what it is told.
class ScriptedCamera : public SetupCamera {
public:
    // HasIrCut answers with this; set false, the sequence sends no command and takes no picture,
    // as the without-IR-cut rows expect.
    bool irCut = true;
    // Returned by SetHardwareIrCutMode after its "1:82 0" entry is logged; false is the camera
    // whose mode command does not go out, which leaves the switch line empty and irCutModeSet
    // false.
    bool modeGoesOut = true;
    // One entry per expected wait, taken from the front; an empty entry, or a deque already used
    // up, makes that wait return no picture. The cases check the deque is empty afterwards, so
    // each lists exactly the pictures the sequence takes.
    std::deque<std::optional<uint8_t>> levels;
    // Each command is logged as its class:code text, the form CommandText gives (1:84 for the
    // IR-cut filter), with any value after a space, and each wait as "picture delay/poll", so one
    // vector pins both the commands and their order.
    std::vector<std::string> log;
    // Run at the start of every wait, before the level is taken, so a test can stop the sequence
    // there or blank the picture about to be returned.
    std::function<void()> onWait;

    bool HasIrCut() const override { return irCut; }
    void SetIrCut(int value) override { log.push_back("1:84 " + std::to_string(value)); }
    // The light's enum value is logged as a number; the cases expect 0 for on and 1 for off, the
    // same values the operations test sees on the wire.
    void SetLight(ops::Light light) override { log.push_back("1:83 " + std::to_string(static_cast<int>(light))); }
    void IrDaytime() override { log.push_back("1:85"); }
    void AutoWhiteBalance() override { log.push_back("1:108"); }
    bool SetHardwareIrCutMode() override
    {
        log.push_back("1:82 0");
        return modeGoesOut;
    }
    std::optional<PictureView> WaitForPicture(int delayMs, int pollMs) override
    {
        log.push_back("picture " + std::to_string(delayMs) + "/" + std::to_string(pollMs));
        if (onWait)
            onWait();
        // Both an empty deque and an empty entry mean the picture never came; only the entry is
        // popped, so the next wait moves on to the next scripted level.
        if (levels.empty() || !levels.front()) {
            if (!levels.empty())
                levels.pop_front();
            return std::nullopt;
        }
        const uint8_t level = *levels.front();
        levels.pop_front();
        // A 64 by 4 YUYV picture takes 64 * 4 * 2 = 512 bytes; filling all of them with 128 sets
        // the chroma, and the loop then writes the level into every even byte, the Y positions.
        m_picture.assign(kWidth * kHeight * 2, 128);
        for (size_t i = 0; i < m_picture.size(); i += 2)
            m_picture[i] = level;
        return PictureView{m_picture, kWidth, kHeight};
    }

private:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 4;
    std::vector<uint8_t> m_picture;
};

// Sets the IR, light and switch flags, as the single-flag rows name them, and leaves the first
// flag clear; no test here sets that first one.
constexpr AutoSetupFlags kAll{false, true, true, true};

// Starts from a default result, unlike the case table, which presets macLine to show the sequence
// leaves it alone.
AutoSetupResult RunSequence(ScriptedCamera& camera, const AutoSetupFlags& flags, AutoSetupOptions options = {})
{
    AutoSetupResult result;
    RunAutoSetupSequence(camera, flags, options, result);
    return result;
}

TEST(AutoSetupThresholds, PassAndFailBoundaries)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The change is the difference over R1: |109 - 100| / 109.
    EXPECT_NEAR(IrCutRedChange(100, 109), 9.0 / 109, 1e-12);
    // A zero R1 with a nonzero R0 gives infinity rather than an error.
    EXPECT_EQ(IrCutRedChange(100, 0), inf);
    // 0 over 0 gives NaN, which compares false with any limit, so the rows below count it as
    // unmoved.
    EXPECT_TRUE(std::isnan(IrCutRedChange(0, 0)));
    // The rows sit on each side of a 0.08 limit: the filter counts as moved only when the change
    // is strictly above it, so exactly 0.08 fails.
    const struct {
        int32_t r0, r1;
        bool moved;
    } filter[] = {
        {100, 109, true},    // 9 / 109 = 0.083
        {100, 108, false},   // 8 / 108 = 0.074
        {109, 100, true},    // 9 / 100 = 0.09
        {108, 100, false},   // 8 / 100 = 0.08, not above
        {100, 0, true},      // an infinite change
        {0, 0, false},       // not a number
        {-50, -100, false},  // a negative level gives a negative ratio
    };
    for (const auto& c : filter) {
        SCOPED_TRACE(testing::Message() << c.r0 << "/" << c.r1);
        EXPECT_EQ(IrCutFilterMoved(c.r0, c.r1), c.moved);
    }
    // The light rows keep the same limit on the L0 to L1 change over L1: 9 / 100 passes, 8 / 100
    // and no change fail, 1 over 0 is infinite and passes, 0 over 0 fails.
    const struct {
        int32_t l0, l1;
        bool brighter;
    } lights[] = {{109, 100, true}, {108, 100, false}, {100, 100, false}, {1, 0, true}, {0, 0, false}};
    for (const auto& c : lights) {
        SCOPED_TRACE(testing::Message() << c.l0 << "/" << c.l1);
        EXPECT_EQ(LightsBrighten(c.l0, c.l1), c.brighter);
    }
}

// One row of the sequence table; each expected line is compared with the result's line, and an
// empty one means that step wrote nothing.
struct SequenceCase {
    const char* name;
    AutoSetupFlags flags;
    bool irCut;
    std::deque<std::optional<uint8_t>> levels;   // R0, R1, L0, L1 as far as they are taken
    std::vector<std::string> commands;
    std::string_view irLine, lightLine, switchLine;
    // Whether the run ends in error, which also picks the caption checked below.
    bool error;
};

TEST(AutoSetupSequence, LinesCaptionsAndCommands)
{
    // Every row that tests the filter starts with these: filter 0, a wait of 5000 ms polled every
    // 1000 ms for R0, filter 1, then 2000/1000 for R1.
    const std::vector<std::string> filter0 = {"1:84 0", "picture 5000/1000", "1:84 1", "picture 2000/1000"};
    // Appends b to a copy of a, so the shared prefixes can be chained without changing them.
    auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // With R1 above R0, B is 1: the filter is set to 1, then the lights go on for L0 and off for
    // L1, each wait 1000 ms polled every 100 ms.
    const std::vector<std::string> lightsB1 = {"1:84 1", "1:83 0", "picture 1000/100", "1:83 1", "picture 1000/100"};
    // The end sets the filter to the other value, 0 here, then sends IR daytime and auto white
    // balance; the B = 0 row below has both values swapped.
    const std::vector<std::string> endB1 = {"1:84 0", "1:85", "1:108"};
    // In the first row R0 100 and R1 109 give 9 / 109 and B = 1; L0 120 against L1 100 gives 0.2,
    // so the lights pass, and "1:82 0" goes last because the switch flag is set. A failed filter
    // test sends no light commands and ends with only the switch command; a picture missing while
    // the lights are on still sends light off and the end commands.
    const SequenceCase cases[] = {
        {"a good camera: R1 above R0, B = 1", kAll, true, {100, 109, 120, 100},
         then(then(then(filter0, lightsB1), endB1), {"1:82 0"}), kIrSucceed, kLightsVerified, kHardwareSwitch, false},
        {"R1 below R0: B = 0, the filter ends in", kAll, true, {109, 100, 120, 100},
         then(filter0, {"1:84 0", "1:83 0", "picture 1000/100", "1:83 1", "picture 1000/100", "1:84 1", "1:85", "1:108",
                        "1:82 0"}),
         kIrSucceed, kLightsVerified, kHardwareSwitch, false},
        {"the filter does not move", kAll, true, {100, 108}, then(filter0, {"1:82 0"}), kIrFailed, kLightsCanceled,
         kHardwareSwitch, true},
        {"red at 0 both times", kAll, true, {0, 0}, then(filter0, {"1:82 0"}), kIrFailed, kLightsCanceled,
         kHardwareSwitch, true},
        {"R1 at 0: an infinite change passes", {false, true, false, false}, true, {100, 0},
         then(filter0, {"1:84 0", "1:84 1", "1:85", "1:108"}), kIrSucceed, "", "", false},
        {"the lights do not brighten", kAll, true, {100, 109, 108, 100},
         then(then(then(filter0, lightsB1), endB1), {"1:82 0"}), kIrSucceed, kLightsFailed, kHardwareSwitch, true},
        {"only the light flag: the filter test runs, its line stays empty", {false, false, true, false}, true,
         {100, 109, 120, 100}, then(then(filter0, lightsB1), endB1), "", kLightsVerified, "", false},
        {"only the light flag, the filter stuck", {false, false, true, false}, true, {100, 100}, filter0, kIrFailed,
         kLightsCanceled, "", true},
        {"only the IR flag: no light test", {false, true, false, false}, true, {100, 109},
         then(filter0, {"1:84 1", "1:84 0", "1:85", "1:108"}), kIrSucceed, "", "", false},
        {"a camera without IR-cut", kAll, false, {}, {}, kWithoutIrCut, "", kWithoutIrCut, true},
        {"without IR-cut, only the switch step: no error", {false, false, false, true}, false, {}, {}, "", "",
         kWithoutIrCut, false},
        {"every flag cleared", {}, true, {}, {}, "", "", "", false},
        {"no picture with the filter out", kAll, true, {std::nullopt}, {"1:84 0", "picture 5000/1000", "1:82 0"},
         kNoPicture, kLightsCanceled, kHardwareSwitch, true},
        {"no picture with the filter in", kAll, true, {100, std::nullopt}, then(filter0, {"1:82 0"}), kNoPicture,
         kLightsCanceled, kHardwareSwitch, true},
        {"no picture with the lights on: they go off again", kAll, true, {100, 109, std::nullopt},
         then(filter0, {"1:84 1", "1:83 0", "picture 1000/100", "1:83 1", "1:84 0", "1:85", "1:108", "1:82 0"}),
         kIrSucceed, kNoPicture, kHardwareSwitch, true},
        {"no picture with the lights off", kAll, true, {100, 109, 120, std::nullopt},
         then(then(then(filter0, lightsB1), endB1), {"1:82 0"}), kIrSucceed, kNoPicture, kHardwareSwitch, true},
    };
    // Each row gets a fresh camera, so its log starts empty and its levels come only from the row.
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCamera camera;
        camera.irCut = c.irCut;
        camera.levels = c.levels;
        AutoSetupResult result;
        // A MAC line set beforehand must come through untouched and lead the summary.
        result.macLine = "mac line";
        RunAutoSetupSequence(camera, c.flags, {}, result);
        EXPECT_EQ(camera.log, c.commands);
        // Fails when the sequence takes fewer pictures than the row scripts.
        EXPECT_TRUE(camera.levels.empty()) << "pictures left unused";
        EXPECT_EQ(result.macLine, "mac line");
        EXPECT_EQ(result.irLine, c.irLine);
        EXPECT_EQ(result.lightLine, c.lightLine);
        EXPECT_EQ(result.switchLine, c.switchLine);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.Caption(), c.error ? kCaptionError : kCaptionCorrect);
        // The summary joins all four lines with newlines, keeping the empty ones, so it always has
        // four lines.
        EXPECT_EQ(result.Summary(), "mac line\n" + std::string(c.irLine) + "\n" + std::string(c.lightLine) + "\n" +
                                      std::string(c.switchLine));
        // irCutModeSet is true exactly where the switch line reads kHardwareSwitch.
        EXPECT_EQ(result.irCutModeSet, c.switchLine == kHardwareSwitch);
        // No row here tells the sequence to stop.
        EXPECT_FALSE(result.stopped);
    }
}

TEST(AutoSetupSequence, MeasurementsAndStepsAreRecorded)
{
    ScriptedCamera camera;
    camera.levels = {100, 109, 120, 100};
    std::vector<std::string> steps;
    std::vector<int> percents;
    AutoSetupOptions options;
    // Keeps each measured picture's bytes; onStep is called once per step, in order, with its
    // percent.
    options.keepPictures = true;
    options.onStep = [&](int percent, SetupStep step) {
        percents.push_back(percent);
        steps.push_back(SetupStepName(step));
    };
    const AutoSetupResult result = RunSequence(camera, kAll, options);
    EXPECT_EQ(result.r0, 100);
    EXPECT_EQ(result.r1, 109);
    EXPECT_EQ(result.l0, 120);
    EXPECT_EQ(result.l1, 100);
    EXPECT_NEAR(*result.irChange, 9.0 / 109, 1e-12);
    // Filter in is the B = 1 case, R1 above R0.
    EXPECT_EQ(result.filterIn, true);
    const std::vector<std::string> expected = {"IR 0", "IR 1", "Light on", "Light off", "IR-cut mode"};
    EXPECT_EQ(steps, expected);
    // Five steps are reported at 0, 20, 40, 60 and 80 percent, step i at i * 20; 100 is never
    // reported here.
    EXPECT_EQ(percents, (std::vector<int>{0, 20, 40, 60, 80}));
    // ASSERT ends the test before the loop indexes past a shorter list.
    ASSERT_EQ(result.steps.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result.steps[i].step, expected[i]);
        EXPECT_LE(result.steps[i].startMs, result.steps[i].endMs);
    }
    // One picture for each of R0, R1, L0 and L1, in the order taken, each with its measured value
    // and all 512 bytes of the camera's picture.
    ASSERT_EQ(result.pictures.size(), 4u);
    const char* names[] = {"R0", "R1", "L0", "L1"};
    const int32_t values[] = {100, 109, 120, 100};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(result.pictures[i].name, names[i]);
        EXPECT_EQ(result.pictures[i].value, values[i]);
        EXPECT_EQ(result.pictures[i].width, 64);
        EXPECT_EQ(result.pictures[i].height, 4);
        EXPECT_EQ(result.pictures[i].yuyv.size(), 64u * 4 * 2);
    }
    // Without asking, no picture is kept.
    ScriptedCamera again;
    again.levels = {100, 109, 120, 100};
    // With default options each listed picture keeps no bytes.
    for (const MeasuredPicture& p : RunSequence(again, kAll).pictures)
        EXPECT_TRUE(p.yuyv.empty());
}

TEST(AutoSetupSequence, ASwitchModeThatDoesNotGoOutLeavesItsLineEmpty)
{
    ScriptedCamera camera;
    camera.modeGoesOut = false;
    // Only the switch flag on a camera with IR-cut: the command is tried once, and its failure
    // leaves no line and no error, unlike a camera without IR-cut.
    const AutoSetupResult result = RunSequence(camera, {false, false, false, true});
    EXPECT_EQ(camera.log, (std::vector<std::string>{"1:82 0"}));
    EXPECT_EQ(result.switchLine, "");
    EXPECT_FALSE(result.irCutModeSet);
    EXPECT_FALSE(result.error);
}

TEST(AutoSetupSequence, ASequenceToldToStopSendsNothingMoreButLightOff)
{
    // Told to stop during each of the four waits in turn, with the wait coming back empty or
    // with its picture: nothing more goes out, except "Light off" (1:83 1) when the lights are
    // on. R0 100 and R1 109 pass the filter test with B = 1.
    const std::vector<std::string> filterOut = {"1:84 0", "picture 5000/1000"};
    // Each list is what goes out up to the stopping wait; lightsOn ends with the light-off command
    // sent after the stop, and lightsOff adds the last wait, by which the lights were already off.
    const std::vector<std::string> filterIn = {"1:84 0", "picture 5000/1000", "1:84 1", "picture 2000/1000"};
    const std::vector<std::string> lightsOn = {"1:84 0", "picture 5000/1000", "1:84 1", "picture 2000/1000",
                                               "1:84 1", "1:83 0", "picture 1000/100", "1:83 1"};
    std::vector<std::string> lightsOff = lightsOn;
    lightsOff.push_back("picture 1000/100");
    const struct {
        // The wait, counted from 0, during which keepGoing turns false.
        size_t stopAt;
        bool pictureComes;
        std::vector<std::string> sent;
    } cases[] = {
        {0, false, filterOut}, {1, false, filterIn}, {2, false, lightsOn}, {3, false, lightsOff},
        {0, true, filterOut},  {1, true, filterIn},  {2, true, lightsOn},  {3, true, lightsOff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stopAt) + (c.pictureComes ? " with its picture" : " empty"));
        ScriptedCamera camera;
        bool going = true;
        size_t waits = 0;
        camera.levels = {100, 109, 120, 100};
        camera.onWait = [&] {
            // Every wait is counted, so the stop happens in exactly one of them.
            if (waits++ == c.stopAt) {
                going = false;
                // Blanking the front before the camera takes it makes that same wait return
                // nothing.
                if (!c.pictureComes)
                    camera.levels[0] = std::nullopt;   // the wait comes back empty
            }
        };
        AutoSetupOptions options;
        // The sequence checks this; a picture that arrives after the stop still leads to no
        // further command.
        options.keepGoing = [&] { return going; };
        const AutoSetupResult result = RunSequence(camera, kAll, options);
        EXPECT_TRUE(result.stopped);
        EXPECT_EQ(camera.log, c.sent);
        // The switch command never goes out, so its line stays empty even with the switch flag
        // set.
        EXPECT_EQ(result.switchLine, "");
    }
}

TEST(AutoSetupSequence, ASequenceStoppedBeforeItBeganSendsNothing)
{
    ScriptedCamera camera;
    AutoSetupOptions options;
    // Told to stop from the start: the sequence marks itself stopped before sending its first
    // command.
    options.keepGoing = [] { return false; };
    const AutoSetupResult result = RunSequence(camera, kAll, options);
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(camera.log.empty());
}

}  // namespace
}  // namespace lv
