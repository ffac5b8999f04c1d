/*
 * Runs the filter, light and switching-mode tests through a Sequence that holds the camera, flags,
 * options and result for one run. Run calls FilterTest, which reads red with the filter at 0 and
 * then at 1 and, when the filter moved, runs LightTest between two filter moves; the switching
 * mode comes last. Every picture passes through Measure, every step is bracketed by BeginStep and
 * EndStep for progress and timing, and Stopped is checked between steps.
 */
#include "ops/auto_setup_sequence.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ops/picture_brightness.h"

namespace lv {

using namespace setuptext;

double IrCutRedChange(int32_t r0, int32_t r1)
{
    return std::fabs(static_cast<double>(r1) - static_cast<double>(r0)) / static_cast<double>(r1);
}

// With R0 = 200 and R1 = 250 the change is 50 / 250 = 0.2, above 0.08, so the filter counts as
// moved.
bool IrCutFilterMoved(int32_t r0, int32_t r1)
{
    // A ratio that is not a number (both 0) compares false: the filter did not move.
    return IrCutRedChange(r0, r1) > kAutoSetupThreshold;
}

bool LightsBrighten(int32_t l0, int32_t l1)
{
    // The sum is a double: with L1 = 100 the lights pass only when L0 is above 108.
    return l0 > l1 + l1 * kAutoSetupThreshold;
}

std::string AutoSetupResult::Summary() const
{
    return macLine + "\n" + irLine + "\n" + lightLine + "\n" + switchLine;
}

std::string_view AutoSetupResult::Caption() const { return error ? kCaptionError : kCaptionCorrect; }

const char* SetupStepName(SetupStep step)
{
    switch (step) {
    case SetupStep::kFilterOut: return "IR 0";
    case SetupStep::kFilterIn: return "IR 1";
    case SetupStep::kLightOn: return "Light on";
    case SetupStep::kLightOff: return "Light off";
    // kIrCutMode breaks out so every enumerator is handled; a value outside the enum also gets
    // "IR-cut mode".
    case SetupStep::kIrCutMode: break;
    }
    return "IR-cut mode";
}

namespace {

using Clock = std::chrono::steady_clock;

class Sequence {
public:
    Sequence(SetupCamera& camera, const AutoSetupFlags& flags, const AutoSetupOptions& options, AutoSetupResult& result)
        : m_camera(camera), m_flags(flags), m_options(options), m_result(result)
    {
        const bool pictures = flags.ir || flags.lightOn;
        // With all three flags the plan is 2 + 2 + 1 = 5 steps, so each finished step adds 20 %;
        // the mac flag is never counted.
        m_stepsPlanned = (pictures ? 2 : 0) + (flags.lightOn ? 2 : 0) + (flags.irSwitchMode ? 1 : 0);
    }

    // A stop, at any moment, sends nothing more but "Light off" when the lights are on.
    void Run()
    {
        if (Stopped())
            return;
        // Without an IR-cut filter neither picture test runs; only the IR line reports it, and the
        // light line keeps its earlier text.
        if (m_flags.ir || m_flags.lightOn) {
            if (!m_camera.HasIrCut()) {
                m_result.irLine = kWithoutIrCut;
                m_result.error = true;
            } else if (!FilterTest()) {
                return;   // told to stop
            }
        }
        if (m_flags.irSwitchMode) {
            if (Stopped())
                return;
            if (m_camera.HasIrCut()) {
                BeginStep(SetupStep::kIrCutMode);
                // When the command does not go out, the switch line keeps its earlier text and no
                // error is set.
                if (m_camera.SetHardwareIrCutMode()) {
                    m_result.switchLine = kHardwareSwitch;
                    m_result.irCutModeSet = true;
                }
                EndStep();
            } else {
                m_result.switchLine = kWithoutIrCut;
            }
        }
        // This runs only on a full run; an early return leaves the totalMs that Stopped set.
        m_result.totalMs = Now();
    }

private:
    // False when the sequence was told to stop.
    bool FilterTest()
    {
        const std::optional<int32_t> r0 = RedWithFilter(0, SetupStep::kFilterOut, "R0", setupwait::kFilterOutDelay);
        // A missing picture ends both picture tests; FilterTestWithoutPicture tells a stop apart
        // from a picture that came too late.
        if (!r0)
            return FilterTestWithoutPicture();
        m_result.r0 = r0;
        const std::optional<int32_t> r1 = RedWithFilter(1, SetupStep::kFilterIn, "R1", setupwait::kFilterInDelay);
        if (!r1)
            return FilterTestWithoutPicture();
        m_result.r1 = r1;
        m_result.irChange = IrCutRedChange(*r0, *r1);

        if (!IrCutFilterMoved(*r0, *r1)) {
            // The light test is skipped and recorded as canceled, and the filter stays at 1, where
            // R1 left it.
            m_result.irLine = kIrFailed;
            m_result.lightLine = kLightsCanceled;
            m_result.error = true;
            return true;
        }
        if (Stopped())
            return false;
        // The light test runs with the filter where red was higher; afterwards the filter is
        // left where red was lower.
        const int b = *r1 >= *r0 ? 1 : 0;
        m_result.filterIn = b == 1;
        m_camera.SetIrCut(b);
        // A stop inside the light test returns before the filter moves again, so it stays at B.
        if (m_flags.lightOn && !LightTest())
            return false;
        if (Stopped())
            return false;
        // R0 = 200 and R1 = 250 give B = 1: the lights are tested with the filter at 1, and it is
        // then left at 0.
        m_camera.SetIrCut(1 - b);
        m_camera.IrDaytime();
        if (m_flags.ir)
            m_result.irLine = kIrSucceed;
        m_camera.AutoWhiteBalance();
        return true;
    }

    // Moves the filter and measures the red level of the picture that follows.
    std::optional<int32_t> RedWithFilter(int filter, SetupStep step, const char* name, int delayMs)
    {
        // Checking before the move means a stop sends no filter command at all.
        if (Stopped())
            return std::nullopt;
        BeginStep(step);
        m_camera.SetIrCut(filter);
        const std::optional<int32_t> red = Measure(name, BrightnessMode::kRed, delayMs, setupwait::kFilterPoll);
        EndStep();
        return red;
    }

    bool FilterTestWithoutPicture()
    {
        if (Stopped())
            return false;
        m_result.irLine = kNoPicture;
        m_result.lightLine = kLightsCanceled;
        m_result.error = true;
        // True because a missing picture is a finished test with an error, not a stop.
        return true;
    }

    bool LightTest()
    {
        BeginStep(SetupStep::kLightOn);
        m_camera.SetLight(ops::Light::kOn);
        const std::optional<int32_t> l0 =
            Measure("L0", BrightnessMode::kLuma, setupwait::kLightDelay, setupwait::kLightPoll);
        EndStep();
        // A first picture that came too late without a stop still goes on to switch the lights off
        // and report no picture.
        if (!l0 && Stopped()) {
            // Not left burning: the camera may go on to other work, or to the next operator.
            m_camera.SetLight(ops::Light::kOff);
            return false;
        }
        m_result.l0 = l0;

        // The lights go off again even when no picture came with them on, or the sequence was
        // told to stop as the picture came.
        BeginStep(SetupStep::kLightOff);
        m_camera.SetLight(ops::Light::kOff);
        std::optional<int32_t> l1;
        // No second picture is waited for after a missing first one, so L1 stays empty.
        if (l0 && !Stopped())
            l1 = Measure("L1", BrightnessMode::kLuma, setupwait::kLightDelay, setupwait::kLightPoll);
        EndStep();
        // Only a stop during the L1 wait returns false; the lights have already gone off.
        if (l0 && !l1 && Stopped())
            return false;
        m_result.l1 = l1;

        if (!l0 || !l1) {
            m_result.lightLine = kNoPicture;
            m_result.error = true;
        } else if (LightsBrighten(*l0, *l1)) {
            m_result.lightLine = kLightsVerified;
        } else {
            m_result.lightLine = kLightsFailed;
            m_result.error = true;
        }
        return true;
    }

    std::optional<int32_t> Measure(const char* name, BrightnessMode mode, int delayMs, int pollMs)
    {
        const std::optional<PictureView> picture = m_camera.WaitForPicture(delayMs, pollMs);
        if (!picture)
            return std::nullopt;
        MeasuredPicture measured;
        measured.name = name;
        measured.value = MeasureBrightness(picture->bytes, picture->width, picture->height, mode);
        measured.width = picture->width;
        measured.height = picture->height;
        measured.atMs = Now();
        if (m_options.keepPictures && picture->width > 0 && picture->height > 0) {
            // Packed YUYV is two bytes per pixel, computed in 64 bits: 640 x 480 keeps the first
            // 614,400 bytes, and a shorter buffer keeps none.
            const uint64_t bytes = static_cast<uint64_t>(picture->width) * static_cast<uint64_t>(picture->height) * 2;
            if (bytes <= picture->bytes.size())
                measured.yuyv.assign(picture->bytes.begin(), picture->bytes.begin() + static_cast<ptrdiff_t>(bytes));
        }
        const int32_t value = measured.value;
        m_result.pictures.push_back(std::move(measured));
        return value;
    }

    // Whether a wait came back empty because the sequence was told to stop.
    bool Stopped()
    {
        // With no keepGoing test the run never stops; the first false marks the result stopped and
        // records the time.
        if (m_options.keepGoing && !m_options.keepGoing()) {
            m_result.stopped = true;
            m_result.totalMs = Now();
            return true;
        }
        return false;
    }

    void BeginStep(SetupStep step)
    {
        // Start and end both start at now; EndStep overwrites the last entry's end, so each
        // BeginStep needs its EndStep before the next one begins.
        m_result.steps.push_back({SetupStepName(step), Now(), Now()});
        if (m_options.onStep)
            m_options.onStep(m_stepsPlanned > 0 ? m_stepsDone * 100 / m_stepsPlanned : 0, step);
    }
    void EndStep()
    {
        m_result.steps.back().endMs = Now();
        // The clamp keeps the reported percentage at or below 100.
        m_stepsDone = std::min(m_stepsDone + 1, m_stepsPlanned);
    }

    int64_t Now() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count();
    }

    SetupCamera& m_camera;
    const AutoSetupFlags& m_flags;
    const AutoSetupOptions& m_options;
    AutoSetupResult& m_result;
    // Set when the Sequence is built, so every millisecond figure in the result counts from the
    // start of this run.
    const Clock::time_point m_start = Clock::now();
    int m_stepsPlanned = 0;
    int m_stepsDone = 0;
};

}  // namespace

void RunAutoSetupSequence(SetupCamera& camera, const AutoSetupFlags& flags, const AutoSetupOptions& options,
                          AutoSetupResult& result)
{
    // The temporary holds references to the arguments, which only need to last for this call.
    Sequence(camera, flags, options, result).Run();
}

}  // namespace lv
