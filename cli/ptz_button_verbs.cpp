// The PTZ panel's buttons that send one command: exposure mode, IR LED, aperture, focus mode,
// the specific lens correction and the preset position's setup. A button the panel keeps
// disabled for the camera is refused here, before anything is sent.
#include <string>
#include <string_view>

#include "cli/verbs.h"
#include "ops/camera_commands.h"
#include "ops/camera_operations.h"

namespace lv::cli {

namespace {

// What the panel enables a button for.
enum class Enabled { kAlways, kWithHead, kWithHeadAndIrLed };

std::string Refusal(const CameraWork& work, Enabled enabled)
{
    const CamTypeCapabilities& caps = work.facts.identity->identity.caps;
    if (enabled != Enabled::kAlways && !caps.ptz)
        return "the camera has no pan/tilt head; nothing was sent";
    if (enabled == Enabled::kWithHeadAndIrLed && !caps.irLed)
        return "the camera has no IR LEDs; nothing was sent";
    return {};
}

// A verb of two buttons, the one its argument names.
struct ButtonPair {
    std::string_view firstWord;
    std::string_view secondWord;
};

std::string CheckPair(const CliOptions& options, ButtonPair pair)
{
    const std::string needs = options.verb + " needs " + std::string(pair.firstWord) + " or " +
                              std::string(pair.secondWord) + " after the addresses";
    if (options.arguments.size() != 1)
        return needs;
    const std::string& word = options.arguments[0];
    return word == pair.firstWord || word == pair.secondWord ? std::string() : needs;
}

// Presses the button, for a camera the panel enables it for.
template <class Press>
std::string PressIf(CameraWork& work, Enabled enabled, Press&& press)
{
    if (std::string why = Refusal(work, enabled); !why.empty())
        return why;
    return press();
}

constexpr ButtonPair kOnOff{"on", "off"};
constexpr ButtonPair kAutoManual{"auto", "manual"};

bool First(const CameraWork& work) { return work.options.arguments[0] == "on" || work.options.arguments[0] == "auto"; }

std::string Exposure(CameraWork& work)
{
    return PressIf(work, Enabled::kWithHead, [&] {
        return Pressed(work, ops::SetExposureMode(&work.session, First(work)), cmd::kExposureMode);
    });
}

// "IR led on"/"IR led off" move the IR-cut filter: 1:84 with 1 or 0.
std::string IrLed(CameraWork& work)
{
    return PressIf(work, Enabled::kWithHeadAndIrLed, [&] {
        return Pressed(work, ops::SetIrCut(&work.session, First(work) ? 1 : 0), cmd::kIrCut);
    });
}

std::string Aperture(CameraWork& work)
{
    const bool on = First(work);
    return PressIf(work, Enabled::kWithHead, [&] {
        return Pressed(work, ops::SetAperture(&work.session, on), on ? cmd::kApertureOn : cmd::kApertureOff);
    });
}

std::string Focus(CameraWork& work)
{
    const bool automatic = First(work);
    return PressIf(work, Enabled::kWithHead, [&] {
        return automatic ? Pressed(work, ops::AutoFocus(&work.session), cmd::kAutoFocus)
                         : Pressed(work, ops::ManualFocus(&work.session), cmd::kManualFocus);
    });
}

// The panel enables it whatever the camera.
std::string SpecificLens(CameraWork& work)
{
    return Pressed(work, ops::SpecificLensCorrection(&work.session), cmd::kSpecificLensCorrection);
}

std::string SetupPreset(CameraWork& work)
{
    return PressIf(work, Enabled::kWithHead, [&] {
        return Pressed(work, ops::SetupPresetPosition(&work.session), cmd::kSetupPresetPosition);
    });
}

const VerbSpec kPtzButtonVerbs[] = {
    {"ptz exposure", "ptz exposure ADDRESS... on|off", "exposure mode on (1:80 1) or off (1:80 0)", Needs::kControl,
     [](const CliOptions& o) { return CheckPair(o, kOnOff); }, Exposure},
    {"ptz ir-led", "ptz ir-led ADDRESS... on|off", "IR LED on (1:84 1) or off (1:84 0)", Needs::kControl,
     [](const CliOptions& o) { return CheckPair(o, kOnOff); }, IrLed},
    {"ptz aperture", "ptz aperture ADDRESS... on|off", "aperture on (0:9) or off (0:8)", Needs::kControl,
     [](const CliOptions& o) { return CheckPair(o, kOnOff); }, Aperture},
    {"ptz focus", "ptz focus ADDRESS... auto|manual", "auto focus (0:50) or manual focus (0:51)", Needs::kControl,
     [](const CliOptions& o) { return CheckPair(o, kAutoManual); }, Focus},
    {"ptz specific-lens", "ptz specific-lens ADDRESS...", "Specific lens correction (0:120)", Needs::kControl,
     NoArguments, SpecificLens},
    {"ptz setup-preset", "ptz setup-preset ADDRESS...", "Setup the preset position (0:57)", Needs::kControl,
     NoArguments, SetupPreset},
};

}  // namespace

std::span<const VerbSpec> PtzButtonVerbs() { return kPtzButtonVerbs; }

}  // namespace lv::cli
