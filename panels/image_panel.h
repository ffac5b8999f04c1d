#pragma once
// The image panel (tab "Image settings"): video standard, light mode, IR-cut switching mode and
// resolution choices, IR-cut/IR LED/light test buttons, frame-rate reduction, and three of the
// auto-setup flags. Each control sends one camera command; nothing is read back.

#include "panels/panel_logic.h"

namespace lv {

namespace imgctl {
inline constexpr int kAutoIrSwitchMode = 1004;
inline constexpr int kAutoIr = 1005;
inline constexpr int kAutoLightOn = 1006;
inline constexpr int kFormatP = 1020;
inline constexpr int kFormatN = 1021;
inline constexpr int kNatureLight = 1022;
inline constexpr int kUnnaturalLight = 1023;
inline constexpr int kIrCutHwSw = 1024;
inline constexpr int kIrCutHw = 1025;
inline constexpr int kRes1280 = 1026;
inline constexpr int kRes960 = 1027;
inline constexpr int kSetResolution = 1185;
inline constexpr int kIrLedTesting = 1186;
inline constexpr int kIrIris = 1187;
inline constexpr int kIrDaytime = 1188;
inline constexpr int kIr0 = 1189;
inline constexpr int kIr1 = 1190;
inline constexpr int kLightOn = 1191;
inline constexpr int kLightOff = 1192;
inline constexpr int kOneLightSet = 1195;
inline constexpr int kTwoLightSets = 1196;
inline constexpr int kThreeLightSets = 1197;
inline constexpr int kFourLightSets = 1198;
inline constexpr int kIrCutGroup = 1228;
inline constexpr int kDropFrameSet = 1239;
inline constexpr int kDropFrame = 1260;
}  // namespace imgctl

// The panel's camera operations (Part 7.3), on the window's current camera. Each sends only
// when a control connection exists; the commands themselves are the operations of
// ops/camera_operations.h, which the factory auto-setup uses on its own session.
// 1:84 with 0 or 1; only for a camera with an IR-cut filter.
void SetIrCut(int value);
// 1:83: 0 switches the lights on, 1 off.
void SetLight(int value);
// 1:85.
void IrDaytime();
// 1:82 with 1 for 1024 and 0 for 1025; the choice is kept only when the send went out.
int SetIrCutMode(int radioId);

class ImagePanel : public PanelLogic {
public:
    void OnCreate(ControlSurface& view) override;
    void OnDestroy() override;
    void OnCommand(int id) override;

private:
    ControlSurface* m_view = nullptr;
};

}  // namespace lv
