// The "image" verb: the image panel's controls as named options, each sending what its control
// sends, in the order given; and the network panel's test buttons (light-leak, awb, invert).
#include <string>
#include <string_view>
#include <vector>

#include "cli/verbs.h"
#include "ops/camera_commands.h"
#include "ops/camera_operations.h"

namespace lv::cli {

namespace {

using Send = ops::OpResult (*)(CameraSession*);

// What the window asks of the camera before a control is enabled.
enum class CameraHas { kNothing, kIrCutFilter, kResolutionChoice };

// ReadSteps compares the option's value with `value` exactly, so "P" matches and "p" does not. The
// captureless lambdas in ImageOptions convert to the plain function pointer `send`.
struct Choice {
    std::string_view value;   // empty for a button (an option without a value)
    Send send;
};

// `needs` is what Refusal checks before anything goes out, and `command` is what Image reports
// once `send` returns kSent. NamesOf reads choices.front(), so each option needs at least one
// choice.
struct ImageOption {
    std::string_view name;
    CameraCommand command;
    CameraHas needs;
    std::vector<Choice> choices;
};

// Built on the first call and never changed after, so the pointers each Step keeps into it stay
// valid for the whole run.
const std::vector<ImageOption>& ImageOptions()
{
    static const std::vector<ImageOption> options = {
        {"--standard", cmd::kVideoFormat, CameraHas::kNothing,
         {{"P", [](CameraSession* s) { return ops::SetVideoStandard(s, ops::VideoStandard::kP); }},
          {"N", [](CameraSession* s) { return ops::SetVideoStandard(s, ops::VideoStandard::kN); }}}},
        {"--light-mode", cmd::kLightMode, CameraHas::kNothing,
         {{"natural", [](CameraSession* s) { return ops::SetLightMode(s, ops::LightMode::kNature); }},
          {"unnatural", [](CameraSession* s) { return ops::SetLightMode(s, ops::LightMode::kUnnatural); }}}},
        {"--ir-cut-mode", cmd::kIrCutSwitchMode, CameraHas::kIrCutFilter,
         {{"hw-sw", [](CameraSession* s) { return ops::SetIrCutMode(s, ops::IrCutMode::kHardwareAndSoftware); }},
          {"hw", [](CameraSession* s) { return ops::SetIrCutMode(s, ops::IrCutMode::kHardware); }}}},
        {"--resolution", cmd::kResolution, CameraHas::kResolutionChoice,
         {{"1280x720", [](CameraSession* s) { return ops::SetResolution(s, ops::Resolution::k1280x720); }},
          {"960x720", [](CameraSession* s) { return ops::SetResolution(s, ops::Resolution::k960x720); }}}},
        // The drop-down's items: "FULL" is reduction 1.
        {"--frame-rate", cmd::kDropFrame, CameraHas::kNothing,
         {{"full", [](CameraSession* s) { return ops::SetDropFrame(s, 1); }},
          {"1/2", [](CameraSession* s) { return ops::SetDropFrame(s, 2); }},
          {"1/3", [](CameraSession* s) { return ops::SetDropFrame(s, 3); }},
          {"1/4", [](CameraSession* s) { return ops::SetDropFrame(s, 4); }}}},
        {"--ir-cut", cmd::kIrCut, CameraHas::kIrCutFilter,
         {{"0", [](CameraSession* s) { return ops::SetIrCut(s, 0); }},
          {"1", [](CameraSession* s) { return ops::SetIrCut(s, 1); }}}},
        // "Light on" sends 0, "Light off" 1.
        {"--light", cmd::kLight, CameraHas::kNothing,
         {{"on", [](CameraSession* s) { return ops::SetLight(s, ops::Light::kOn); }},
          {"off", [](CameraSession* s) { return ops::SetLight(s, ops::Light::kOff); }}}},
        {"--light-sets", cmd::kLightSets, CameraHas::kNothing,
         {{"1", [](CameraSession* s) { return ops::OpenLightSets(s, 1); }},
          {"2", [](CameraSession* s) { return ops::OpenLightSets(s, 2); }},
          {"3", [](CameraSession* s) { return ops::OpenLightSets(s, 3); }},
          {"4", [](CameraSession* s) { return ops::OpenLightSets(s, 4); }}}},
        {"--ir-led-test", cmd::kIrLedTestMode, CameraHas::kNothing, {{"", ops::IrLedTestMode}}},
        {"--ir-iris", cmd::kIrIris, CameraHas::kNothing, {{"", ops::IrIris}}},
        {"--ir-daytime", cmd::kIrDaytime, CameraHas::kNothing, {{"", ops::IrDaytime}}},
    };
    return options;
}

// Both pointers are set by ReadSteps and point into the static table, not into copies.
struct Step {
    const ImageOption* option = nullptr;
    const Choice* choice = nullptr;
};

// Joins the values for an error text. Choices P and N give "P or N"; the four frame rates give
// "full, 1/2, 1/3 or 1/4".
std::string ChoicesText(const ImageOption& option)
{
    std::string text;
    for (size_t i = 0; i < option.choices.size(); ++i)
        text += std::string(i == 0 ? "" : i + 1 == option.choices.size() ? " or " : ", ") +
                std::string(option.choices[i].value);
    return text;
}

// The options as steps, in the order given; the first mistake, if any.
std::string ReadSteps(const CliOptions& options, std::vector<Step>& steps)
{
    // Each given name/value pair is looked up by name; a name that is not in the table adds no
    // step here.
    for (const auto& [name, value] : options.verbSteps) {
        for (const ImageOption& option : ImageOptions()) {
            if (option.name != name)
                continue;
            const Choice* found = nullptr;
            // A button's value is empty, so an option given without a value matches its one
            // choice.
            for (const Choice& choice : option.choices)
                if (choice.value == value)
                    found = &choice;
            if (!found)
                return std::string(option.name) + " needs " + ChoicesText(option);
            // `option` and `found` are references into the static table, so the stored pointers
            // outlive this loop.
            steps.push_back({&option, found});
        }
    }
    // Tested after the loop, so a bad value is reported before a missing option or stray
    // arguments.
    if (steps.empty())
        return "image needs at least one option (see --help)";
    return options.arguments.empty() ? std::string() : "image takes no arguments after the addresses";
}

// Runs the same parsing as Image before any camera is touched, which is why Image can ignore
// ReadSteps' text.
std::string CheckImage(const CliOptions& options)
{
    std::vector<Step> steps;
    return ReadSteps(options, steps);
}

// Why the window would not send `option` to this camera, or an empty text.
std::string Refusal(const ImageOption& option, const IdentityEvent& camera)
{
    // Decided from the identity already read from the camera; no command is sent to find out.
    switch (option.needs) {
    case CameraHas::kNothing: return {};
    case CameraHas::kIrCutFilter:
        return camera.identity.caps.irCut ? std::string()
                                          : "the camera has no IR-cut filter: " + std::string(option.name) + " refused";
    case CameraHas::kResolutionChoice:
        // Only a 1280- or 960-wide camera switches between those two sizes.
        return camera.width == 1280 || camera.width == 960
                   ? std::string()
                   : "the camera's picture is " + std::to_string(camera.width) +
                         " wide: only a 1280- or 960-wide camera takes --resolution";
    }
    // Reached only for a `needs` value outside the enum's three.
    return {};
}

std::string Image(CameraWork& work)
{
    std::vector<Step> steps;
    // The text is dropped because CheckImage has already refused any mistake.
    ReadSteps(work.options, steps);
    // All or nothing: one refused option and the camera is sent none of them.
    for (const Step& step : steps)
        if (std::string why = Refusal(*step.option, *work.facts.identity); !why.empty())
            return why + "; nothing was sent";
    // Lists the commands that went out, in the order sent.
    Json sent = Json::array();
    for (const Step& step : steps) {
        const ops::OpResult result = step.choice->send(&work.session);
        // Stops at the first send that fails. The commands sent before it are still stored under
        // "commands", so the report shows how far it got.
        if (result != ops::OpResult::kSent) {
            work.fields["commands"] = sent;
            return std::string(step.option->name) + ": " + SendFailure(result);
        }
        sent.push_back(CommandText(step.option->command));
    }
    work.fields["commands"] = std::move(sent);
    return {};
}

// With `flags` true it collects the buttons (empty first value), otherwise the options that take a
// value: --ir-iris is a flag, --standard is not.
std::vector<std::string_view> NamesOf(bool flags)
{
    std::vector<std::string_view> names;
    for (const ImageOption& option : ImageOptions())
        if (option.choices.front().value.empty() == flags)
            names.push_back(option.name);
    return names;
}

// These call ImageOptions at namespace scope; its function-local static builds the table first,
// whatever the order of initialization.
const std::vector<std::string_view> kImageValueOptions = NamesOf(false);
const std::vector<std::string_view> kImageFlags = NamesOf(true);

// The network panel's test buttons each send one command; Pressed turns the result and that
// command into the verb's text.
std::string LightLeak(CameraWork& work)
{
    return Pressed(work, ops::DetectLightLeakage(&work.session), cmd::kLightLeakageDetection);
}
std::string Awb(CameraWork& work) { return Pressed(work, ops::AutoWhiteBalance(&work.session), cmd::kAutoWhiteBalance); }
std::string Invert(CameraWork& work) { return Pressed(work, ops::InvertImage(&work.session), cmd::kImageInversion); }

const VerbSpec kImageVerbs[] = {
    {.name = "image",
     .usage = "image ADDRESS... OPTION...",
     .summary = "the image panel's controls, sent in the order given (options below)",
     .needs = Needs::kControl,
     .check = CheckImage,
     .run = Image,
     .options = kImageValueOptions,
     .flags = kImageFlags},
    {"light-leak", "light-leak ADDRESS...", "Light leakage detection (1:60)", Needs::kControl, NoArguments,
     LightLeak},
    {"awb", "awb ADDRESS...", "Auto white balance (1:108)", Needs::kControl, NoArguments, Awb},
    {"invert", "invert ADDRESS...", "Image inversion (1:40)", Needs::kControl, NoArguments, Invert},
};

}  // namespace

std::span<const VerbSpec> ImageVerbs() { return kImageVerbs; }

}  // namespace lv::cli
