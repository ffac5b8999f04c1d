#pragma once
// Every control of the image panel that sends a command, and the bytes the camera receives
// for it: the same table for the logic over fake controls and for the real form's widgets.
#include <functional>
#include <vector>

#include "app/control_surface.h"
#include "panel_test_support.h"
#include "panels/image_panel.h"

namespace lv::test {

struct ImageCommandCase {
    const char* name;
    std::function<void(ControlSurface&)> prepare;   // the choices the command reads
    int id;
    std::vector<uint8_t> expected;
};

// In this order the last choices are "N", "Unnatural light mode", "IR-cut switch by
// hardware" and "960*720".
inline std::vector<ImageCommandCase> ImageCommandCases()
{
    using namespace imgctl;
    const auto none = [](ControlSurface&) {};
    return {
        {"P", none, kFormatP, {1, 0, 34, 0, 0, 0, 12, 0, 3, 0, 0, 0}},
        {"N", none, kFormatN, {1, 0, 34, 0, 0, 0, 12, 0, 0, 0, 0, 0}},
        {"Nature light", none, kNatureLight, CameraCommand(88, 0)},
        {"Unnatural light", none, kUnnaturalLight, CameraCommand(88, 1)},
        {"IR-cut by hardware and software", none, kIrCutHwSw, CameraCommand(82, 1)},
        {"IR-cut by hardware", none, kIrCutHw, CameraCommand(82, 0)},
        {"1280*720", [](ControlSurface& v) { v.setChecked(kRes1280, true); v.setChecked(kRes960, false); },
         kSetResolution, CameraCommand(51, 2)},
        {"960*720", [](ControlSurface& v) { v.setChecked(kRes1280, false); v.setChecked(kRes960, true); },
         kSetResolution, CameraCommand(51, 4)},
        {"IR led testing mode", none, kIrLedTesting, CameraCommand(57)},
        {"IR Iris", none, kIrIris, CameraCommand(120)},
        {"IR daytime", none, kIrDaytime, CameraCommand(85)},
        {"IR 0", none, kIr0, CameraCommand(84, 0)},
        {"IR 1", none, kIr1, CameraCommand(84, 1)},
        {"Light on", none, kLightOn, CameraCommand(83, 0)},
        {"Light off", none, kLightOff, CameraCommand(83, 1)},
        {"one set", none, kOneLightSet, CameraCommand(150, 1)},
        {"two sets", none, kTwoLightSets, CameraCommand(150, 2)},
        {"three sets", none, kThreeLightSets, CameraCommand(150, 3)},
        {"four sets", none, kFourLightSets, CameraCommand(150, 4)},
        {"FULL", [](ControlSurface& v) { v.setCurrentIndex(kDropFrame, 0); }, kDropFrameSet, CameraCommand(46, 1)},
        {"1/3", [](ControlSurface& v) { v.setCurrentIndex(kDropFrame, 2); }, kDropFrameSet, CameraCommand(46, 3)},
        {"1/4", [](ControlSurface& v) { v.setCurrentIndex(kDropFrame, 3); }, kDropFrameSet, CameraCommand(46, 4)},
    };
}

}  // namespace lv::test
