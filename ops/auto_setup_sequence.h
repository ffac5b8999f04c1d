#pragma once
// The factory auto-setup's tests on a connected camera: the IR-cut filter is checked by the red
// level of the live picture while the filter moves, the lights by the picture's luma while they
// switch, and the IR-cut switching mode is set; what each step found ends up in four result
// lines and a caption. The MAC step and the connection check come before, with the caller (the
// window assigns the address in a job of its own, lumivane-cli takes the counter itself).
//
// The sequence runs on a worker (a job): every picture wait sleeps for seconds. It talks to
// the camera only through SetupCamera, so tests drive it with scripted pictures.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/stoppable_wait.h"
#include "ops/camera_operations.h"
#include "ops/operator_texts.h"

namespace lv {

// The four step flags of [AUTOSET].
struct AutoSetupFlags {
    bool mac = false;            // g_auto_mac_flag
    bool ir = false;             // g_auto_ir_flag
    bool lightOn = false;        // g_auto_light_on_flag
    bool irSwitchMode = false;   // g_auto_ir_switch_mod_flag
};

// Both picture tests pass on a change of more than 8 %.
inline constexpr double kAutoSetupThreshold = 0.08;

// |R1 - R0| / R1 in floating point: infinite for R1 = 0 and R0 != 0, not a number for both 0.
double IrCutRedChange(int32_t r0, int32_t r1);
bool IrCutFilterMoved(int32_t r0, int32_t r1);
// L0 > L1 + L1 x 0.08: the lights on (L0) brighten the picture against the lights off (L1).
bool LightsBrighten(int32_t l0, int32_t l1);

// A decoded picture as the camera's stream handed it over; valid until the next wait.
struct PictureView {
    std::span<const uint8_t> bytes;   // packed YUYV; may run past the picture (a whole buffer)
    int width = 0;
    int height = 0;
};

// What the sequence needs of its camera. Commands are sent without looking at their results,
// as the camera answers none of them, except the IR-cut switching mode.
class SetupCamera {
public:
    virtual ~SetupCamera() = default;
    virtual bool HasIrCut() const = 0;           // m_bIRCut
    virtual void SetIrCut(int value) = 0;         // 1:84
    virtual void SetLight(ops::Light light) = 0;  // 1:83
    virtual void IrDaytime() = 0;                 // 1:85
    virtual void AutoWhiteBalance() = 0;          // 1:108 with param 1
    // 1:82 with 0 ("IR-cut switch by hardware"); true when it went out.
    virtual bool SetHardwareIrCutMode() = 0;
    // Sleeps `delayMs`, asks for the next decoded picture and looks for it every `pollMs`.
    // Nothing when it did not come in time or the wait was told to stop.
    virtual std::optional<PictureView> WaitForPicture(int delayMs, int pollMs) = 0;
};

// One picture the sequence measured.
struct MeasuredPicture {
    std::string name;             // "R0", "R1" (red), "L0", "L1" (luma)
    int32_t value = 0;
    int width = 0;
    int height = 0;
    int64_t atMs = 0;             // since the sequence started
    std::vector<uint8_t> yuyv;    // width x height x 2 bytes, when pictures are kept
};

// How long each step took, since the sequence started.
struct StepTiming {
    std::string step;
    int64_t startMs = 0;
    int64_t endMs = 0;
};

struct AutoSetupResult {
    // In the summary's order; an empty line keeps its place.
    std::string macLine;
    std::string irLine;
    std::string lightLine;
    std::string switchLine;
    bool error = false;
    // The hardware switching mode went out: the image panel's choice becomes 1025.
    bool irCutModeSet = false;
    // The sequence was told to stop before its end; nothing is shown.
    bool stopped = false;

    std::optional<int32_t> r0, r1, l0, l1;
    std::optional<double> irChange;   // |R1 - R0| / R1
    std::optional<bool> filterIn;     // B: the filter state (1:84) that gave the higher red level
    std::vector<MeasuredPicture> pictures;
    std::vector<StepTiming> steps;
    int64_t totalMs = 0;

    // The four lines joined by line feeds.
    std::string Summary() const;
    std::string_view Caption() const;
};

// The steps the sequence reports as each starts, in their order.
enum class SetupStep {
    kFilterOut,    // "IR 0": the filter moved to 0, then a picture
    kFilterIn,     // "IR 1"
    kLightOn,      // "Light on", then a picture
    kLightOff,     // "Light off"
    kIrCutMode,    // "IR-cut mode": the hardware switching mode
};
// "IR 0", "IR 1", "Light on", "Light off", "IR-cut mode": as the button and the report name it.
const char* SetupStepName(SetupStep step);

struct AutoSetupOptions {
    bool keepPictures = false;   // copy each measured picture into the result
    // Told each step as it starts, and how far the sequence is, in percent.
    std::function<void(int percent, SetupStep step)> onStep;
    KeepGoing keepGoing;         // none: always
};

// Waits before and between the pictures, in milliseconds.
namespace setupwait {
inline constexpr int kFilterOutDelay = 5000;   // after 1:84 with 0
inline constexpr int kFilterInDelay = 2000;    // after 1:84 with 1
inline constexpr int kFilterPoll = 1000;
inline constexpr int kLightDelay = 1000;       // after each 1:83
inline constexpr int kLightPoll = 100;
}  // namespace setupwait

// Steps 3 and 4 of the sequence on a connected camera: the filter and light tests when either
// of their flags is set, then the switching mode. Fills `result` beside the MAC line the caller
// put there.
void RunAutoSetupSequence(SetupCamera& camera, const AutoSetupFlags& flags, const AutoSetupOptions& options,
                          AutoSetupResult& result);

}  // namespace lv
