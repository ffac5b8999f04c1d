#pragma once
// The picture the simulated camera films: a softly shaded room with a few fixed objects, a box
// that moves across it, and a frame counter burned in like an on-screen display, so frozen video
// is visible at a glance. The IR-cut filter and the lights change the whole filmed scene (not the
// counter): with the filter out the sensor sees infrared and the picture turns red, with the
// lights on it gets brighter.

#include <cstdint>

#include "stream_options.h"

namespace camsim {

// How the filmed scene is shifted from its plain look.
struct SceneLook {
    int lumaShift = 0;   // added to every Y sample of the scene
    int vShift = 0;      // added to every V sample: red = Y + 1.402 (V - 128) rises by 1.402 per step
    bool operator==(const SceneLook&) const = default;
};

// The look the camera shows for the last 1:84 (irCut) and 1:83 (lightOff) arguments.
SceneLook LookFor(const SceneReaction& reaction, int irCut, int lightOff);

// The four states of filter and lights, numbered 0-3 for tables of pre-encoded loops.
inline constexpr int kLookStates = 4;
inline int LookState(int irCut, int lightOff) { return (irCut != 0 ? 1 : 0) | (lightOff == 0 ? 2 : 0); }
inline int IrCutOfState(int state) { return state & 1; }
inline int LightOffOfState(int state) { return (state & 2) ? 0 : 1; }

// Planar 4:2:0 picture memory to draw into; width and height are even.
struct PicturePlanes {
    uint8_t* y = nullptr;
    int yStride = 0;
    uint8_t* u = nullptr;
    int uStride = 0;
    uint8_t* v = nullptr;
    int vStride = 0;
    int width = 0;
    int height = 0;
};

// Draws frame `frameIndex` of a loop of `loopFrames` frames: the box's path closes on itself
// over the loop, so the loop plays on without a jump. `noise` is the amplitude of the sensor's
// zero-mean luma noise, which changes from frame to frame as a real sensor's does.
void RenderScene(const PicturePlanes& out, int frameIndex, int loopFrames, const SceneLook& look, int noise = 0);

// Where the frame counter sits and how thick its segments are, for a picture of this size.
struct CounterPlace {
    int x, y, scale, digits;
};
CounterPlace FrameCounterPlace(int width, int height);

// Where the moving box is in a frame (left, top, width, height), for tests.
struct BoxPlace {
    int x, y, w, h;
};
BoxPlace MovingBoxPlace(int width, int height, int frameIndex, int loopFrames);

}  // namespace camsim
